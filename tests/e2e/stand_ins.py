"""The stand-ins of tests/fixtures as processes of a run: the backend and the two public IP
services, with their control endpoint and request log."""

import json
import os
import socket
import urllib.request

from desktop import wait_until

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")

# The IP services keep idle connections open as long as real ones do, far longer than a run's
# steps, so that a tunnel the web view opened to them stays usable for the whole run.
KEEP_ALIVE_MS = 120_000


def port_answers(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


class StandIn:
    """One fixture server: node FIXTURE ARGS on 127.0.0.1:port, with /__control and /__log."""

    def __init__(self, processes, name, script, port, args):
        self.port = port
        self.base = f"http://127.0.0.1:{port}"
        self.process = processes.start(name, ["node", os.path.join(FIXTURES, script), "--port", str(port), *args])
        wait_until(lambda: port_answers(port) or self.process.poll() is not None, 15, name)
        if self.process.poll() is not None:
            raise RuntimeError(f"{name} ended at start; see {self.process.log_path}")

    def _request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read() or b"null")

    def control(self, body):
        return self._request("POST", "/__control", body)

    def log(self):
        return self._request("GET", "/__log")


class Backend(StandIn):
    def __init__(self, processes, port, data_path, key):
        super().__init__(processes, "backend", "backend.mjs", port, [data_path, "--key", key])


class IpServices(StandIn):
    """Both services over HTTPS on one port; the log's peer address tells which way each request came."""

    def __init__(self, processes, port, cert, key, log_path):
        self.log_path = log_path
        super().__init__(processes, "ip-services", "ip-services.mjs", port,
                         ["--tls-cert", cert, "--tls-key", key, "--log", log_path,
                          "--keep-alive", str(KEEP_ALIVE_MS)])

    def log(self):
        # Read from its log file: over HTTPS the control endpoint answers only under the public names.
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path) as log:
            return [json.loads(line) for line in log if line.strip()]
