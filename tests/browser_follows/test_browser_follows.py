"""Debian's Chromium, a program written elsewhere, follows the proxy setting that `connect` writes
and that `disconnect` switches off: on GNOME (GSettings in a keyfile) and on KDE (kioslaverc).

The origin has a name, which the direct list does not match; /etc/hosts (for the direct way) and
the upstream's own name table (for the proxied way) both point it at loopback. The origin's log
shows the peer of each request: the upstream connects from an address of its own, a direct
request comes from 127.0.0.1. The upstream asks for the credentials that only the relay adds.

The origin also answers at a private address, which the direct list must leave direct while the
setting is on. That address is given to this namespace's own loopback interface, so a request to
it never leaves the machine; a direct one comes from that address itself.

Headless Chromium reads the desktop's proxy setting as a window does (tried both on this
Chromium, whose only headless mode is the full browser's), so no display is needed."""

import json
import os
import selectors
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from certificates import TestCa
from desktop import stop_process, wait_until
from namespace import bind_mount, start_run
from processes import Processes
from squid import Squid
from stand_ins import port_answers

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CONNECT = os.environ.get("BRIVANE_CONNECT", os.path.join(ROOT, "build", "linux", "tests", "browser_follows",
                                                         "brivane-connect"))
ARTIFACTS = os.path.join(HERE, "artifacts")

ORIGIN = "origin.brivane.test"
BYPASS_HOST = "api.brivane.test"
UPSTREAM_PORT = 3301
UPSTREAM_PEER = "127.0.0.11"
DIRECT_PEER = "127.0.0.1"
PRIVATE_HOST = "172.17.0.2"  # inside 172.16.0.0/12, outside 172.16.0.0/16
USER, PASSWORD = "rosa-browser", "pass-browser"

CHROMIUM_FLAGS = ["--no-sandbox", "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--no-first-run", "--headless", "--ignore-certificate-errors"]


def read_line(process, timeout):
    """One line of the process's output within timeout seconds."""
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        if not selector.select(timeout):
            raise TimeoutError(f"no line from {process.args[0]} in {timeout} s")
    return process.stdout.readline().strip()


def desktop_environment(home, desktop, **extra):
    """The machine's environment without its desktop, bus and proxy variables, in `home`."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "XDG_", "GSETTINGS_", "KDE", "DISPLAY", "WAYLAND_"))
           and not key.lower().endswith("_proxy")}
    # Chromium looks for kioslaverc in ~/.config whatever XDG_CONFIG_HOME says: keep the two one.
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CURRENT_DESKTOP=desktop,
               GSETTINGS_BACKEND="keyfile", LANG="C.UTF-8")
    env.update(extra)
    return env


class BrowserFollowsTheSetting(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = start_run("tests/browser_follows/run", ARTIFACTS, "brivane-browser-")
        cls.processes = Processes(ARTIFACTS)
        signal.signal(signal.SIGTERM, lambda *_: (cls.tearDownClass(), os._exit(143)))
        try:
            cls.start_world()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start_world(cls):
        hosts = os.path.join(cls.scratch, "hosts")
        with open("/etc/hosts") as system, open(hosts, "w") as ours:
            ours.write(system.read() + f"\n{DIRECT_PEER} {ORIGIN}\n")
        os.chmod(hosts, 0o644)
        bind_mount(hosts, "/etc/hosts")
        subprocess.run(["ip", "addr", "replace", f"{PRIVATE_HOST}/32", "dev", "lo"], check=True)

        ca = TestCa(cls.scratch, [ORIGIN])
        cls.origin_log = os.path.join(ARTIFACTS, "origin.jsonl")
        origin = cls.processes.start("origin", ["/usr/bin/python3", os.path.join(HERE, "origin.py"), cls.origin_log,
                                                ca.path("server.pem"), ca.path("server-key.pem"),
                                                DIRECT_PEER, PRIVATE_HOST])
        wait_until(lambda: all(port_answers(port, host) for port in (80, 443) for host in (DIRECT_PEER, PRIVATE_HOST))
                   or origin.poll() is not None, 10, "the origin")
        if origin.poll() is not None:
            raise RuntimeError(f"the origin ended at start; see {origin.log_path}")

        folder = os.path.join(cls.scratch, "squid")
        os.makedirs(folder)
        cls.upstream = Squid("browser", folder, [UPSTREAM_PORT], {USER: PASSWORD}, outgoing_address=UPSTREAM_PEER,
                             hosts={ORIGIN: DIRECT_PEER}).start(cls.processes)

    @classmethod
    def tearDownClass(cls):
        cls.processes.stop_all()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="brivane-browser-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def test_gnome(self):
        env = desktop_environment(self.home, "GNOME")
        self.follow("gnome", env, env, lambda: self.assertFalse(os.path.exists(self.kioslaverc())))

    def test_kde(self):
        env = desktop_environment(self.home, "KDE", KDE_SESSION_VERSION="5")
        # GNOME's settings are written in a KDE session too; this Chromium sees none of them, so
        # what it follows is kioslaverc.
        browser_env = {**env, "GSETTINGS_BACKEND": "memory"}
        self.follow("kde", env, browser_env, lambda: self.assertIn("ProxyType=1\n", self.read(self.kioslaverc())))

    def follow(self, desktop, env, browser_env, check_written):
        with open(os.path.join(ARTIFACTS, f"connect-{desktop}.log"), "ab") as errors:
            connection = subprocess.Popen([CONNECT, "127.0.0.1", str(UPSTREAM_PORT), USER, PASSWORD, BYPASS_HOST],
                                          env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors,
                                          text=True)
        self.addCleanup(connection.stdout.close)
        self.addCleanup(stop_process, connection)
        self.assertRegex(read_line(connection, 15), r"^connected \d+$")
        check_written()

        for scheme in ("http", "https"):
            with self.subTest(scheme=scheme, setting="on"):
                before = len(self.upstream_records(scheme, f"/{desktop}-on-{scheme}"))
                path = self.fetch(browser_env, scheme, f"/{desktop}-on-{scheme}")
                self.assertEqual(self.peer_of(path), UPSTREAM_PEER, "the request came through the upstream")
                wait_until(lambda: len(self.upstream_records(scheme, path)) > before, 10,
                           f"the upstream's record of {path}")
            with self.subTest(scheme=scheme, setting="on", host=PRIVATE_HOST):
                before = len(self.upstream_records(scheme, f"/{desktop}-private-{scheme}", PRIVATE_HOST))
                path = self.fetch(browser_env, scheme, f"/{desktop}-private-{scheme}", PRIVATE_HOST)
                self.assertEqual(self.peer_of(path), PRIVATE_HOST, "the private address was reached directly")
                self.assertEqual(len(self.upstream_records(scheme, path, PRIVATE_HOST)), before)

        connection.stdin.write("disconnect\n")
        connection.stdin.flush()
        self.assertEqual(read_line(connection, 15), "disconnected")

        for scheme in ("http", "https"):
            with self.subTest(scheme=scheme, setting="off"):
                before = len(self.upstream_records(scheme, f"/{desktop}-off-{scheme}"))
                path = self.fetch(browser_env, scheme, f"/{desktop}-off-{scheme}")
                self.assertEqual(self.peer_of(path), DIRECT_PEER, "the request went straight to the origin")
                self.assertEqual(len(self.upstream_records(scheme, path)), before)

        connection.stdin.close()
        self.assertEqual(connection.wait(15), 0)

    def fetch(self, env, scheme, path, host=ORIGIN):
        """Chromium, with a profile of its own, loads the page; gives the path once the page shows it."""
        profile = tempfile.mkdtemp(prefix="profile-", dir=self.home)
        url = f"{scheme}://{host}{path}"
        browser = subprocess.Popen(["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={profile}", "--dump-dom", url],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                   start_new_session=True)
        try:
            page, _ = browser.communicate(timeout=30)
        finally:
            if browser.poll() is None:
                os.killpg(browser.pid, signal.SIGKILL)
                browser.wait()
        self.assertIn(f"{scheme} {path}", page, f"the page of {url}")
        return path

    def peer_of(self, path):
        return next(entry["peer"] for entry in self.origin_requests() if entry["path"] == path)

    def origin_requests(self):
        with open(self.origin_log) as log:
            return [json.loads(line) for line in log if line.strip()]

    def upstream_records(self, scheme, path, host=ORIGIN):
        """The upstream's own entries, with the relay's user, for the URL of a plain request; for
        HTTPS only the tunnel to the host shows, so every tunnel to it counts."""
        entries = [e for e in self.upstream.access_log() if e["user"] == USER]
        if scheme == "http":
            return [e for e in entries if e["url"] == f"http://{host}{path}"]
        return [e for e in entries if e["method"] == "CONNECT" and e["url"] == f"{host}:443"]

    def kioslaverc(self):
        return os.path.join(self.home, ".config", "kioslaverc")

    @staticmethod
    def read(path):
        with open(path) as file:
            return file.read()


if __name__ == "__main__":
    unittest.main()
