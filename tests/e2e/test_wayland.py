"""The program on a Wayland display: weston's headless back end in place of the X server. Its start
prints no Gtk-CRITICAL, and killing the compositor while connected switches the setting off and
ends the program with a non-zero status, as a lost X display does. Run through tests/e2e/run."""

import os
import signal
import unittest

from desktop import TemporaryHome, wait_until
from program import ProgramPage
from recorded_run import RecordedRun
from session_bus import SessionBus
from stand_ins import port_answers
from webdriver import Driver
from world import ARTIFACTS, USER, World

WAYLAND_DISPLAY = "wayland-brivane"


class WaylandWorld(World):
    """The world's desktop session with a headless weston as its only display."""

    def start_desktop(self):
        self.home = TemporaryHome()
        runtime_dir = self.home.runtime_dir()
        env = self.home.environment("", GSETTINGS_BACKEND="keyfile", XDG_CURRENT_DESKTOP="GNOME", LANG="C.UTF-8",
                                    GDK_BACKEND="wayland", WAYLAND_DISPLAY=WAYLAND_DISPLAY)
        del env["DISPLAY"]
        self.compositor = self.processes.start(
            "weston", ["weston", "--backend=headless-backend.so", f"--socket={WAYLAND_DISPLAY}", "--idle-time=0"],
            env=env)
        wait_until(lambda: os.path.exists(os.path.join(runtime_dir, WAYLAND_DISPLAY)), 10, "the compositor")
        self.bus = SessionBus(self.processes, env, runtime_dir)
        self.env = self.bus.env
        self.driver = Driver(self.env, os.path.join(ARTIFACTS, "webdriver.log"))


class Wayland(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = WaylandWorld.started_for(cls)
        cls.run_ = RecordedRun(cls.world.scratch, "wayland")
        cls.world.driver.start_session(cls.run_.wrapper)
        cls.page = ProgramPage(cls.world.driver)
        # Read before any typing: weston's headless back end has no seat, and each key that
        # WebDriver sends makes GDK complain of the missing keyboard.
        cls.page.wait(lambda p: p["main"] or p["login"], "the first screen")
        cls.start_errors = cls.run_.error_output()
        cls.page.open_main_screen(USER["email"], USER["password"])

    # GtkStatusIcon has no tray to live in under Wayland and says so with a Gtk-CRITICAL, so the
    # tray makes none there.
    def test_1_the_start_prints_no_gtk_critical(self):
        criticals = [line for line in self.start_errors.splitlines() if "Gtk-CRITICAL" in line]
        self.assertEqual(criticals, [])

    def test_2_a_killed_compositor_switches_off_and_ends_non_zero(self):
        self.page.connect()
        local_port = self.world.wait_for_manual_settings()["http"]["port"]
        self.assertTrue(port_answers(local_port))

        self.world.compositor.send_signal(signal.SIGKILL)

        self.assertNotEqual(self.run_.exit_status(), 0)
        try:
            wait_until(lambda: self.world.proxy_settings()["mode"] == "none", 10, "the mode none")
        except TimeoutError:
            self.fail(f"the settings are {self.world.proxy_settings()}")
        self.assertFalse(port_answers(local_port), "the local proxy still accepts connections")


if __name__ == "__main__":
    unittest.main()
