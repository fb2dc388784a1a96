"""Every way the program ends switches the system proxy off: a quit signal (SIGTERM, SIGINT,
SIGHUP) ends it as closing the window does, with exit status 0, and a lost X display ends it with a
non-zero status after switching off. Each case starts the program anew through a wrapper that
notes its PID and exit status, connects through the page, ends it and looks at what is left. Run
through tests/e2e/run."""

import os
import signal
import subprocess
import time
import unittest

from desktop import VirtualDisplay, wait_until
from program import ProgramPage
from recorded_run import RecordedRun
from stand_ins import port_answers
from webdriver import Driver
from world import ARTIFACTS, USER, World


class Endings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = World.started_for(cls)

    def start_program(self, name, driver=None):
        driver = driver or self.world.driver
        run = RecordedRun(self.world.scratch, name)
        started = time.time()
        driver.start_session(run.wrapper)
        page = ProgramPage(driver)
        shown = page.wait(lambda p: p["main"] or (p["login"] and p["loginError"]), "the first screen")
        if not shown["main"]:
            page.log_in(USER["email"], USER["password"])
        page.wait(lambda p: p["main"] and p["status"] == "Not connected", "the main screen")
        self.wait_for_kept_login(started)
        return run, page

    def wait_for_kept_login(self, since):
        """Each start trades the kept login for a new one; a run ended before the page has kept
        the new one would leave the next run logged out."""
        traded = lambda: [e for e in self.world.backend.log()
                          if e["route"] in ("password", "refresh") and e["time"] >= since * 1000]
        wait_until(traded, 10, "the login's token")
        time.sleep(1)

    def connect(self, page):
        page.press_toggle()
        page.wait(lambda p: p["status"].startswith("Connected"), "the connected state", timeout=30)
        settings = self.wait_for_settings(lambda s: s["mode"] == "manual" and "port" in s["http"], "the mode manual")
        local_port = settings["http"]["port"]
        self.assertTrue(port_answers(local_port))
        return local_port

    def wait_for_settings(self, check, what):
        try:
            return wait_until(lambda: check(self.world.proxy_settings()) and self.world.proxy_settings(), 10, what)
        except TimeoutError:
            self.fail(f"timed out waiting for {what}; the settings are {self.world.proxy_settings()}")

    def assert_switched_off(self, local_port=None):
        self.wait_for_settings(lambda s: s["mode"] == "none", "the mode none")
        if local_port:
            self.assertFalse(port_answers(local_port), "the local proxy still accepts connections")

    def end_by(self, name, signal_number):
        run, page = self.start_program(name)
        try:
            local_port = self.connect(page)
            os.kill(run.pid(), signal_number)
            self.assertEqual(run.exit_status(), 0)
            self.assert_switched_off(local_port)
        finally:
            self.world.driver.end_session()

    def test_1_sigterm_while_connected_switches_off_and_exits_0(self):
        self.end_by("sigterm", signal.SIGTERM)

    def test_2_sigint_while_connected_switches_off_and_exits_0(self):
        self.end_by("sigint", signal.SIGINT)

    def test_3_sighup_while_connected_switches_off_and_exits_0(self):
        self.end_by("sighup", signal.SIGHUP)

    def test_4_sigterm_while_not_connected_switches_off_a_leftover_of_ours(self):
        # A setting of ours left on by an earlier run that was killed: the exit switches it off.
        for schema, key, value in (("org.gnome.system.proxy.http", "host", "127.0.0.1"),
                                   ("org.gnome.system.proxy.http", "port", "9"),
                                   ("org.gnome.system.proxy", "mode", "manual")):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.world.env, check=True)
        self.wait_for_settings(lambda s: s["mode"] == "manual", "the mode manual left by an earlier run")
        run, _ = self.start_program("not-connected")
        try:
            os.kill(run.pid(), signal.SIGTERM)
            self.assertEqual(run.exit_status(), 0)
            self.assert_switched_off()
        finally:
            self.world.driver.end_session()

    def test_5_a_lost_display_switches_off_and_exits_non_zero(self):
        # A display of its own, so that the world's stays for the other cases.
        display = VirtualDisplay()
        driver = Driver({**self.world.env, "DISPLAY": display.name}, os.path.join(ARTIFACTS, "webdriver-lost.log"))
        try:
            run, page = self.start_program("lost-display", driver)
            local_port = self.connect(page)
            display.stop()
            self.assertNotEqual(run.exit_status(), 0)
            self.assert_switched_off(local_port)
        finally:
            driver.stop()
            display.stop()


if __name__ == "__main__":
    unittest.main()
