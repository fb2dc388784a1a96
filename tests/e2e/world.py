"""Everything around the program in one end-to-end run, all on loopback inside the run's own
namespace: the backend stand-in with one user and three servers, an authenticating squid for each
server, the two public IP services answered over HTTPS by a stand-in with a certificate of a test
CA that only this run trusts, and a desktop session (display, session bus, keyring, GNOME proxy
settings in a keyfile) in which WebKitWebDriver starts the program."""

import json
import os
import shutil
import signal
import sys

import gnome_settings
from certificates import SYSTEM_BUNDLE, TestCa
from desktop import TemporaryHome, VirtualDisplay, wait_until
from namespace import bind_mount, start_run, unmount
from processes import Processes
from session_bus import SessionBus
from squid import Squid
from stand_ins import ROOT, Backend, IpServices
from webdriver import Driver

PROGRAM = os.environ.get("BRIVANE_E2E_PROGRAM", os.path.join(ROOT, "build", "linux", "src", "app", "brivane-automation"))
ARTIFACTS = os.path.join(ROOT, "tests", "e2e", "artifacts")

# The program's compiled backend settings (the build's defaults).
BACKEND_PORT = 54321
BACKEND_KEY = "brivane-demo-key"

IP_SERVICE_HOSTS = ("ipinfo.io", "api.ipify.org")
DIRECT_PEER = "127.0.0.1"

USER = {"email": "rosa@brivane.test", "password": "rosa-e2e-pass", "name": "Rosa Test", "is_active": True}

# One upstream per server; each connects out from its own loopback address. The third one's
# password file does not hold the password that the backend hands out for it.
UPSTREAMS = {
    "a": {"id": "srv-lis", "label": "#1 Lisbon : Alfama", "city": "Lisbon", "country": "PT", "is_default": True,
          "port": 3201, "peer": "127.0.0.11", "username": "rosa-a", "password": "pass-a"},
    "b": {"id": "srv-osl", "label": "#2 Oslo", "city": "Oslo", "country": "NO", "is_default": False,
          "port": 3202, "peer": "127.0.0.12", "username": "rosa-b", "password": "pass-b"},
    "c": {"id": "srv-bad", "label": "#3 Quito : stale password", "city": "Quito", "country": "EC",
          "is_default": False, "port": 3203, "peer": "127.0.0.13", "username": "rosa-c", "password": "pass-c",
          "squid_password": "changed-c"},
}


def backend_data():
    servers = [{"id": u["id"], "label": u["label"], "city": u["city"], "country": u["country"],
                "is_default": u["is_default"], "is_mine": not u["is_default"], "is_public": False,
                "host": "127.0.0.1", "port": u["port"], "username": u["username"], "password": u["password"]}
               for u in UPSTREAMS.values()]
    return {"users": [USER], "servers": servers}


class World:
    def __init__(self):
        self.scratch = start_run("tests/e2e/run", ARTIFACTS, "brivane-e2e-")
        self.processes = Processes(ARTIFACTS)
        self.home = None
        self.driver = None
        self.mounted = []  # undone on stop, so that a later world in the same run can mount its own
        # A run stopped from outside still stops what it started.
        signal.signal(signal.SIGTERM, self._stop_and_exit)

    def _stop_and_exit(self, *_):
        self.stop()
        sys.exit(143)

    @classmethod
    def started_for(cls, test_class):
        """A started world, stopped after test_class's tests."""
        world = cls()
        test_class.addClassCleanup(world.stop)
        world.start()
        return world

    @classmethod
    def running_for(cls, test_class):
        """A started world with the program running in it, stopped after test_class's tests."""
        world = cls.started_for(test_class)
        world.start_program()
        return world

    def start(self):
        self.trust_test_ca()
        self.ip_services = IpServices(self.processes, 443, self.ca.path("server.pem"), self.ca.path("server-key.pem"),
                                      os.path.join(ARTIFACTS, "ip-services.jsonl"))
        self.upstreams = {name: self.start_upstream(name, upstream) for name, upstream in UPSTREAMS.items()}
        data_path = os.path.join(self.scratch, "backend.json")
        with open(data_path, "w") as data:
            json.dump(backend_data(), data)
        self.backend = Backend(self.processes, BACKEND_PORT, data_path, BACKEND_KEY)
        self.start_desktop()
        return self

    def trust_test_ca(self):
        """The test CA joins the system's CAs, and the public names point at loopback, for this run only."""
        self.ca = TestCa(self.scratch, IP_SERVICE_HOSTS)
        self.bind_mount(self.ca.path("bundle.pem"), SYSTEM_BUNDLE)
        hosts = os.path.join(self.scratch, "hosts")
        with open("/etc/hosts") as system, open(hosts, "w") as ours:
            ours.write(system.read() + "\n" + "".join(f"{DIRECT_PEER} {name}\n" for name in IP_SERVICE_HOSTS))
        os.chmod(hosts, 0o644)
        self.bind_mount(hosts, "/etc/hosts")

    def bind_mount(self, source, target):
        bind_mount(source, target)
        self.mounted.append(target)

    def start_upstream(self, name, upstream):
        # Squid drops to the user proxy, who must reach its folder: the checkout may sit in a private one.
        folder = os.path.join(self.scratch, f"squid-{name}")
        os.makedirs(folder)
        users = {upstream["username"]: upstream.get("squid_password", upstream["password"])}
        return Squid(name, folder, [upstream["port"]], users, outgoing_address=upstream["peer"],
                     hosts={host: DIRECT_PEER for host in IP_SERVICE_HOSTS}).start(self.processes)

    def start_desktop(self):
        self.display = VirtualDisplay()
        self.home = TemporaryHome()
        env = self.home.environment(self.display.name, GSETTINGS_BACKEND="keyfile", XDG_CURRENT_DESKTOP="GNOME",
                                    LANG="C.UTF-8")
        self.bus = SessionBus(self.processes, env, self.home.runtime_dir())
        self.env = self.bus.env
        self.driver = Driver(self.env, os.path.join(ARTIFACTS, "webdriver.log"))

    def start_program(self):
        self.driver.start_session(PROGRAM)

    def proxy_settings(self):
        return gnome_settings.proxy_settings(self.home.config)

    def wait_for_manual_settings(self, timeout=10):
        """Waits for the mode manual with the local port written; gives the settings."""
        def manual():
            settings = self.proxy_settings()
            return settings["mode"] == "manual" and "port" in settings.get("http", {}) and settings
        return wait_until(manual, timeout, "the mode manual")

    def stop(self):
        if self.driver:
            self.driver.stop()
        self.processes.stop_all()
        if getattr(self, "display", None):
            self.display.stop()
        if self.home:
            self.home.remove()
        for target in reversed(self.mounted):
            unmount(target)
        self.mounted = []
        shutil.rmtree(self.scratch, ignore_errors=True)
