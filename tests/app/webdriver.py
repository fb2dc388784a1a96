"""A small WebDriver client over HTTP. Standard library only."""

import base64
import json
import subprocess
import urllib.error
import urllib.request

from desktop import free_port, stop_process, wait_until


class WebDriverError(Exception):
    pass


class Driver:
    """WebKitWebDriver and one session at a time."""

    def __init__(self, env, log_path):
        self.port = free_port()
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.base = f"http://127.0.0.1:{self.port}"
        self.session = None
        wait_until(self._ready, 10, "WebKitWebDriver")

    def _ready(self):
        try:
            return self.request("GET", "/status", timeout=1).get("ready")
        except (OSError, WebDriverError):
            return False

    def request(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as failure:
            answer = json.loads(failure.read() or b"{}").get("value", {})
            raise WebDriverError(f"{answer.get('error')}: {answer.get('message')}") from None

    def start_session(self, binary, args=()):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        self.session = self.request("POST", "/session", capabilities, timeout=60)["sessionId"]

    def call(self, method, path, body=None, timeout=30):
        return self.request(method, f"/session/{self.session}{path}", body, timeout)

    def script(self, source, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        return self.call("POST", "/execute/async", {"script": source, "args": list(args)})

    def screenshot(self, path):
        with open(path, "wb") as picture:
            picture.write(base64.b64decode(self.call("GET", "/screenshot")))

    def url(self):
        return self.call("GET", "/url")

    def navigate(self, url, timeout=15):
        return self.call("POST", "/url", {"url": url}, timeout)

    def close_window(self):
        return self.call("DELETE", "/window")

    def end_session(self):
        if self.session:
            try:
                self.request("DELETE", f"/session/{self.session}", timeout=10)
            except (OSError, WebDriverError):
                pass
            self.session = None

    def stop(self):
        self.end_session()
        stop_process(self.process)
        self.log.close()
