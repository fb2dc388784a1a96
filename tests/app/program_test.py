#!/usr/bin/env python3
"""The program itself on a virtual display, driven through WebKitWebDriver: the test build of
brivane, which differs from the shipped one only in letting WebDriver control its web view.

    program_test.py PROGRAM ARTIFACTS [TestClass]

Everything runs in a temporary home with GSettings in a keyfile, so the proxy settings the
program writes are the test's own; web links go to a recording stand-in for the browser."""

import http.server
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

from desktop import TemporaryHome, VirtualDisplay, wait_until
from webdriver import Driver, WebDriverError

PROGRAM = ""
ARTIFACTS = ""

# Calls window.__BRIVANE__.invoke and gives back {"ok": value} or {"error": text}.
INVOKE = """
const [command, args, done] = arguments;
window.__BRIVANE__.invoke(command, args === null ? undefined : args)
  .then((value) => done({ ok: value === undefined ? "undefined" : value }), (error) => done({ error }));
"""


class ForeignSite:
    """A web server on loopback that records every request: a page of another origin."""

    def __init__(self):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                body = (b"<script>try { window.__BRIVANE__.invoke('set_status', {connected: true, label: 'Evil'}) }"
                        b" catch (e) {} try { parent.__BRIVANE__.invoke('set_status', {connected: true,"
                        b" label: 'Evil'}) } catch (e) {}</script>")
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class RunningProgram:
    """Home, display, browser stand-in, driver and one session of the program."""

    def __init__(self):
        self.home = TemporaryHome()
        self.display = VirtualDisplay()
        self.opened = os.path.join(self.home.path, "opened-urls")
        self.exit_file = os.path.join(self.home.path, "exit-code")
        self._install_browser_stand_in()
        self.env = self.home.environment(
            self.display.name, GSETTINGS_BACKEND="keyfile", XDG_CURRENT_DESKTOP="GNOME",
            # No Secret Service here: the kept login reads as nothing.
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.home.path, "no-bus"))
        self.driver = Driver(self.env, os.path.join(self.home.path, "driver.log"))
        try:
            self.driver.start_session(self._program_recording_its_exit_code())
            wait_until(lambda: self.driver.script("return document.readyState") == "complete", 30, "the page")
        except BaseException:
            self.stop()
            raise

    def _install_browser_stand_in(self):
        recorder = os.path.join(self.home.path, "record-url")
        with open(recorder, "w") as script:
            script.write(f'#!/bin/sh\necho "$1" >> "{self.opened}"\n')
        os.chmod(recorder, 0o755)
        applications = os.path.join(self.home.data, "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "test-browser.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                        f"Exec={recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(self.home.config, "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                           "x-scheme-handler/https=test-browser.desktop\n")

    # WebDriver starts the program itself; a wrapper tells us how it ended.
    def _program_recording_its_exit_code(self):
        wrapper = os.path.join(self.home.path, "run-program")
        with open(wrapper, "w") as script:
            script.write(f'#!/bin/sh\n"{PROGRAM}" "$@"\necho $? > "{self.exit_file}"\n')
        os.chmod(wrapper, 0o755)
        return wrapper

    def invoke(self, command, args=None):
        return self.driver.async_script(INVOKE, command, args)

    def opened_urls(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as recorded:
            return recorded.read().split()

    def proxy_settings(self):
        path = os.path.join(self.home.config, "glib-2.0", "settings", "keyfile")
        if not os.path.exists(path):
            return ""
        with open(path) as keyfile:
            return keyfile.read()

    def wait_for_proxy_mode(self, mode):
        """GSettings writes its keyfile a moment after the change."""
        try:
            wait_until(lambda: f"mode='{mode}'" in self.proxy_settings(), 20, f"proxy mode {mode}")
        except TimeoutError:
            pass
        return self.proxy_settings()

    def window_properties(self):
        """The X properties of the program's main window (the tray icon and GDK's leader window
        are windows too; the main one is the largest of the program's class)."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout
        windows = re.findall(r'(0x[0-9a-f]+) .*\("app\.brivane\.desktop" "app\.brivane\.desktop"\)\s+(\d+)x(\d+)', tree)
        if not windows:
            return None
        window_id, width, height = max(windows, key=lambda w: int(w[1]) * int(w[2]))
        props = subprocess.run(["xprop", "-id", window_id, "_NET_WM_NAME", "WM_NORMAL_HINTS"], env=self.env,
                               capture_output=True, text=True).stdout
        title = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
        minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", props)
        return {"size": (int(width), int(height)), "title": title and title.group(1),
                "minimum": minimum and (int(minimum.group(1)), int(minimum.group(2)))}

    def title(self):
        properties = self.window_properties()
        return properties and properties["title"]

    def wait_for_title(self, expected):
        try:
            wait_until(lambda: self.title() == expected, 20, f"the title {expected!r}")
        except TimeoutError:
            pass
        return self.title()

    def stop(self):
        self.driver.stop()
        self.display.stop()
        self.home.remove()


class TheRunningProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = ForeignSite()
        cls.program = RunningProgram()

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.site.stop()

    def setUp(self):
        self.program.invoke("set_status", {"connected": False, "label": ""})

    def test_shows_the_embedded_page_in_its_window(self):
        driver = self.program.driver
        self.assertEqual(driver.url(), "brivane://app/index.html")
        self.assertTrue(driver.script("return document.getElementById('login-btn') !== null"))
        self.assertTrue(driver.script("return window.isSecureContext"))
        served = driver.async_script("""
            const done = arguments[0];
            Promise.all(['/style.css', '/nothing-here.js'].map((path) =>
              fetch(path).then((r) => r.headers.get('Content-Type'), () => 'refused'))).then(done);""")
        self.assertEqual(served, ["text/css", "refused"])
        time.sleep(1)  # let the page draw its first screen
        os.makedirs(ARTIFACTS, exist_ok=True)
        driver.screenshot(os.path.join(ARTIFACTS, "program-start.png"))
        properties = self.program.window_properties()
        self.assertEqual(properties["size"], (380, 560))
        self.assertEqual(properties["minimum"], (340, 480))
        self.assertEqual(properties["title"], "Brivane")

    def test_answers_is_connected(self):
        self.assertEqual(self.program.invoke("is_connected"), {"ok": False})
        self.assertEqual(self.program.invoke("is_connected", {"odd": [1, 2]}), {"ok": False})

    def test_unknown_names_are_not_found(self):
        for name in ["Connect", "is_connected ", "set_Status", "plugin"]:
            self.assertEqual(self.program.invoke(name), {"error": f"Command {name} not found"})

    def test_set_status_sets_the_window_title(self):
        self.assertEqual(self.program.invoke("set_status", {"connected": True, "label": "#7 : Berlin"}), {"ok": None})
        self.assertEqual(self.program.wait_for_title("Brivane · #7"), "Brivane · #7")
        self.assertEqual(self.program.invoke("set_status", {"connected": "true", "label": "Paris"}),
                         {"error": "invalid args `connected` for command `set_status`: "
                                   'invalid type: string "true", expected a boolean'})
        self.assertEqual(self.program.title(), "Brivane · #7")
        self.program.invoke("set_status", {"connected": False, "label": "#7 : Berlin"})
        self.assertEqual(self.program.wait_for_title("Brivane"), "Brivane")

    def test_the_kept_login_reads_as_nothing_without_a_store(self):
        self.assertEqual(self.program.invoke("keep_refresh_token", {"token": "t0ken"}), {"ok": None})
        self.assertEqual(self.program.invoke("read_refresh_token"), {"ok": None})
        self.assertEqual(self.program.invoke("delete_refresh_token"), {"ok": None})

    def test_a_call_without_the_run_key_reaches_no_command(self):
        driver = self.program.driver
        self.assertTrue(driver.script("return !(window.webkit && window.webkit.messageHandlers"
                                      " && window.webkit.messageHandlers.brivane)"))
        answer = driver.async_script("""
            const done = arguments[0];
            document.addEventListener('brivane:answer', (event) => {
              const answer = JSON.parse(event.detail);
              if (answer.id === -5) done(answer);
            });
            document.dispatchEvent(new CustomEvent('brivane:call', { detail: JSON.stringify(
              { id: -5, cmd: 'set_status', key: 'guessed', args: { connected: true, label: 'Evil' } }) }));""")
        self.assertEqual(answer, {"id": -5, "ok": False, "error": "call refused"})
        self.assertEqual(self.program.wait_for_title("Brivane · Evil"), "Brivane")

    def test_foreign_pages_and_frames_are_never_loaded(self):
        driver = self.program.driver
        driver.script("""
            for (const src of [arguments[0] + '/frame', 'data:text/html,<p>x</p>']) {
              const frame = document.createElement('iframe');
              frame.src = src;
              document.body.appendChild(frame);
            }""", self.site.url)
        driver.script("location.href = arguments[0] + '/top'", self.site.url)
        driver.script("window.open(arguments[0] + '/popup')", self.site.url)
        try:
            driver.navigate(self.site.url + "/driven", timeout=3)
        except (OSError, WebDriverError):
            pass  # the load never finishes, so the driver gives up
        time.sleep(1.5)
        self.assertEqual(self.site.requests, [])
        self.assertEqual(driver.url(), "brivane://app/index.html")
        frames = driver.script("return Array.from(document.querySelectorAll('iframe'), (f) => f.contentDocument.URL)")
        self.assertEqual(frames, ["about:blank", "about:blank"])
        self.assertEqual(self.program.title(), "Brivane")

    def test_web_links_go_to_the_default_browser(self):
        driver = self.program.driver
        self.assertEqual(driver.async_script(
            "window.__BRIVANE__.opener.openUrl('https://example.com/app/').then(() => arguments[0]('done'))"), "done")
        self.assertEqual(self.program.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"}),
                         {"error": "Not allowed to open url file:///etc/passwd"})
        self.assertEqual(self.program.invoke("plugin:opener|open_path", {"path": "/etc"}),
                         {"error": "Command plugin:opener|open_path not allowed by ACL"})
        driver.script("""
            for (const [href, target] of [['https://example.com/new-window', '_blank'],
                                          ['https://example.com/same-window', '']]) {
              const link = document.createElement('a');
              link.href = href;
              link.target = target;
              link.textContent = href;
              document.body.appendChild(link);
              link.click();
            }""")
        wait_until(lambda: len(self.program.opened_urls()) >= 3, 10, "the browser stand-in")
        self.assertEqual(sorted(self.program.opened_urls()),
                         ["https://example.com/app/", "https://example.com/new-window",
                          "https://example.com/same-window"])
        self.assertEqual(driver.url(), "brivane://app/index.html")


class ClosingTheWindow(unittest.TestCase):
    def test_switches_the_system_proxy_off_and_exits_0(self):
        program = RunningProgram()
        try:
            connect = {"host": "127.0.0.1", "port": 9, "username": "u", "password": "p",
                       "bypassHost": "backend.example"}
            port = program.invoke("connect", connect)["ok"]
            self.assertIsInstance(port, int)
            self.assertEqual(program.invoke("is_connected"), {"ok": True})
            self.assertIn("mode='manual'", program.wait_for_proxy_mode("manual"))
            self.assertEqual(program.invoke("disconnect", {"odd": True}), {"ok": None})
            self.assertEqual(program.invoke("is_connected"), {"ok": False})
            self.assertIn("mode='none'", program.wait_for_proxy_mode("none"))
            program.invoke("connect", connect)
            self.assertIn("mode='manual'", program.wait_for_proxy_mode("manual"))

            program.driver.close_window()
            wait_until(lambda: os.path.exists(program.exit_file), 30, "the program's end")
            with open(program.exit_file) as code:
                self.assertEqual(code.read().strip(), "0")
            self.assertIn("mode='none'", program.wait_for_proxy_mode("none"))
        finally:
            program.stop()


class StartingWithoutADisplay(unittest.TestCase):
    def test_ends_with_101_and_says_why(self):
        home = TemporaryHome()
        try:
            env = home.environment("", GSETTINGS_BACKEND="memory")
            del env["DISPLAY"]
            ended = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=30)
        finally:
            home.remove()
        self.assertEqual(ended.returncode, 101)
        self.assertTrue(ended.stderr.startswith("error while running Brivane: "), ended.stderr)


def give_up(*_):
    raise TimeoutError("the test ran out of time")


if __name__ == "__main__":
    PROGRAM, ARTIFACTS = sys.argv[1], sys.argv[2]
    # A bound of its own, so that every process it started is stopped on the way out.
    signal.signal(signal.SIGALRM, give_up)
    signal.alarm(90)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
