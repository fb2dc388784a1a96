"""Every ending is bounded: with the session bus stopped in a KDE session, and with a name look-up
that a name server never answers, SIGTERM still ends the program within the bound that the README
states, and the setting is off afterwards. Run through tests/e2e/run."""

import os
import signal
import socket
import threading
import time
import unittest

import test_endings
from desktop import wait_until
from gnome_settings import parse_keyfile
from namespace import bind_mount, unmount
from webdriver import Driver
from world import ARTIFACTS, World

# The README's whole bound, and what the wrapper and the polling add to it.
WHOLE_BOUND = 13
SLACK = 1.5

STUCK_NAME = "stuck.brivane.test"  # in no hosts file
SILENT_NAME_SERVER = "127.0.0.53"

CONNECT_BY_NAME = """
const done = arguments[arguments.length - 1];
window.__BRIVANE__.invoke('connect', {host: arguments[0], port: 3201, username: 'rosa-a', password: 'pass-a',
                                      bypassHost: '127.0.0.1'})
  .then((port) => done(port), (error) => done('error: ' + error));
"""


class SilentNameServer:
    """Takes every query on port 53 of its address and never answers one."""

    def __init__(self, address):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((address, 53))
        self.queries = 0
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        while True:
            try:
                self.socket.recv(512)
            except OSError:
                return
            self.queries += 1

    def close(self):
        self.socket.close()


class BoundedEndings(unittest.TestCase):
    start_program = test_endings.Endings.start_program
    wait_for_kept_login = test_endings.Endings.wait_for_kept_login

    @classmethod
    def setUpClass(cls):
        cls.world = World.started_for(cls)

    def kill_if_alive(self, run):
        """A run that outlives its bound must not outlive the test."""
        try:
            os.kill(run.pid(), signal.SIGKILL)
        except (OSError, ValueError):
            pass

    def assert_ends_within_bound(self, run):
        ended = time.monotonic()
        os.kill(run.pid(), signal.SIGTERM)
        try:
            status = run.exit_status(timeout=WHOLE_BOUND + SLACK)
        except TimeoutError:
            raise self.failureException(f"still running {WHOLE_BOUND + SLACK} s after SIGTERM") from None
        took = time.monotonic() - ended
        self.assertEqual(status, 0)
        self.assertLess(took, WHOLE_BOUND + SLACK)
        return took

    def kde_proxy_type(self):
        path = os.path.join(self.world.home.config, "kioslaverc")
        if not os.path.exists(path):
            return None
        with open(path) as kioslaverc:
            return parse_keyfile(kioslaverc.read()).get("Proxy Settings", {}).get("ProxyType")

    def session_bus_daemon(self):
        return next(p for p in self.world.processes.running if p.args[0] == "dbus-daemon")

    def test_1_a_stopped_session_bus_in_kde_holds_sigterm_no_longer_than_the_bound(self):
        driver = Driver({**self.world.env, "XDG_CURRENT_DESKTOP": "KDE"}, os.path.join(ARTIFACTS, "webdriver-kde.log"))
        self.addCleanup(driver.stop)
        run, page = self.start_program("kde-stopped-bus", driver)
        self.addCleanup(self.kill_if_alive, run)
        bus = self.session_bus_daemon()
        # Stopped before the connect, whose signal to KDE's programs then meets a bus that never answers.
        bus.send_signal(signal.SIGSTOP)
        self.addCleanup(bus.send_signal, signal.SIGCONT)
        page.press_toggle()
        wait_until(lambda: self.kde_proxy_type() == 1, 20, "kioslaverc at ProxyType=1")

        took = self.assert_ends_within_bound(run)
        bus.send_signal(signal.SIGCONT)
        print(f"ended {took:.1f} s after SIGTERM", flush=True)
        self.assertEqual(self.kde_proxy_type(), 0)
        self.assertEqual(self.world.proxy_settings()["mode"], "none")

    def test_2_a_stuck_name_look_up_holds_sigterm_no_longer_than_the_bound(self):
        name_server = SilentNameServer(SILENT_NAME_SERVER)
        self.addCleanup(name_server.close)
        # Each try waits 20 s for an answer: a look-up that the end of the program waits for shows.
        resolv_conf = os.path.join(self.world.scratch, "resolv.conf")
        with open(resolv_conf, "w") as conf:
            conf.write(f"nameserver {SILENT_NAME_SERVER}\noptions timeout:20 attempts:2\n")
        bind_mount(resolv_conf, "/etc/resolv.conf")
        self.addCleanup(unmount, "/etc/resolv.conf")

        run, _ = self.start_program("stuck-look-up")
        self.addCleanup(self.world.driver.end_session)
        self.addCleanup(self.kill_if_alive, run)
        local_port = self.world.driver.async_script(CONNECT_BY_NAME, STUCK_NAME)
        self.assertIsInstance(local_port, int, local_port)
        client = socket.create_connection(("127.0.0.1", local_port), timeout=5)
        self.addCleanup(client.close)
        client.sendall(b"CONNECT example.org:443 HTTP/1.1\r\nHost: example.org:443\r\n\r\n")
        wait_until(lambda: name_server.queries, 10, f"the relay's look-up of {STUCK_NAME}")

        took = self.assert_ends_within_bound(run)
        print(f"ended {took:.1f} s after SIGTERM", flush=True)
        self.assertEqual(self.world.proxy_settings()["mode"], "none")


if __name__ == "__main__":
    unittest.main()
