"""An orderly exit switches off only Brivane's own proxy setting: a user's own manual proxy or PAC
address, on GNOME and in a KDE session, is exactly as it was after a run that never connected, and
a setting that a killed run left pointing at a dead local port is switched off, in both forms.
Each case starts the program anew, waits for its first screen, ends it with SIGTERM and looks at
what is left. Run through tests/e2e/run."""

import os
import signal
import subprocess
import time
import unittest

from desktop import free_port
from gnome_settings import parse_keyfile, settings_keyfile
from program import ProgramPage
from recorded_run import RecordedRun
from webdriver import Driver
from world import ARTIFACTS, World

DEAD_PORT = free_port()

# GNOME's settings, as `gsettings set` arguments.
GNOME_MANUAL_ELSEWHERE = [("org.gnome.system.proxy.http", "host", "proxy.example.com"),
                          ("org.gnome.system.proxy.http", "port", "3128"),
                          ("org.gnome.system.proxy.https", "host", "proxy.example.com"),
                          ("org.gnome.system.proxy.https", "port", "3128"),
                          ("org.gnome.system.proxy", "mode", "manual")]
GNOME_PAC = [("org.gnome.system.proxy", "autoconfig-url", "http://wpad.example.com/proxy.pac"),
             ("org.gnome.system.proxy", "mode", "auto")]
GNOME_LEFTOVER = [("org.gnome.system.proxy.http", "host", "127.0.0.1"),
                  ("org.gnome.system.proxy.http", "port", str(DEAD_PORT)),
                  ("org.gnome.system.proxy", "mode", "manual")]

KDE_MANUAL_ELSEWHERE = ("[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.example.com 3128\n"
                        "httpsProxy=http://proxy.example.com 3128\n")
KDE_PAC = "[Proxy Settings]\nProxyType=2\nProxy Config Script=http://wpad.example.com/proxy.pac\n"
KDE_LEFTOVER = f"[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 {DEAD_PORT}\n"


class OwnSetting(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = World.started_for(cls)
        cls.kde_driver = Driver({**cls.world.env, "XDG_CURRENT_DESKTOP": "KDE"},
                                os.path.join(ARTIFACTS, "webdriver-kde.log"))
        cls.addClassCleanup(cls.kde_driver.stop)

    def kioslaverc(self):
        return os.path.join(self.world.home.config, "kioslaverc")

    def set_gnome(self, settings):
        for schema, key, value in settings:
            subprocess.run(["gsettings", "set", schema, key, value], env=self.world.env, check=True)

    def gnome_text(self):
        with open(settings_keyfile(self.world.home.config)) as keyfile:
            return keyfile.read()

    def set_kde(self, text):
        with open(self.kioslaverc(), "w") as file:
            file.write(text)

    def kde_text(self):
        with open(self.kioslaverc()) as file:
            return file.read()

    def run_without_connecting(self, name, driver):
        """Starts the program, waits for its first screen and ends it as a user's quit does."""
        run = RecordedRun(self.world.scratch, name)
        started = time.time()
        driver.start_session(run.wrapper)
        try:
            ProgramPage(driver).wait(lambda p: p["main"] or p["login"], "the first screen")
            os.kill(run.pid(), signal.SIGTERM)
            self.assertEqual(run.exit_status(), 0)
        finally:
            driver.end_session()
            print(f"{name}: {time.time() - started:.1f} s", flush=True)

    def test_1_a_users_own_gnome_setting_is_left_as_it_was(self):
        for name, setting in (("manual", GNOME_MANUAL_ELSEWHERE), ("pac", GNOME_PAC)):
            with self.subTest(name):
                self.set_gnome(setting)
                before = self.gnome_text()
                self.run_without_connecting(f"gnome-{name}", self.world.driver)
                self.assertEqual(parse_keyfile(self.gnome_text()), parse_keyfile(before))

    def test_2_a_users_own_kde_setting_is_left_as_it_was(self):
        for name, gnome, kde in (("manual", GNOME_MANUAL_ELSEWHERE, KDE_MANUAL_ELSEWHERE), ("pac", GNOME_PAC, KDE_PAC)):
            with self.subTest(name):
                self.set_gnome(gnome)
                self.set_kde(kde)
                before = self.gnome_text()
                self.run_without_connecting(f"kde-{name}", self.kde_driver)
                self.assertEqual(self.kde_text(), kde)
                self.assertEqual(parse_keyfile(self.gnome_text()), parse_keyfile(before))

    def test_3_a_killed_runs_leftover_is_switched_off_in_both_forms(self):
        # A KDE session switches off GNOME's form as well.
        self.set_gnome(GNOME_LEFTOVER)
        self.set_kde(KDE_LEFTOVER)
        self.run_without_connecting("leftover", self.kde_driver)
        self.assertEqual(parse_keyfile(self.gnome_text())["system/proxy"]["mode"], "none")
        self.assertEqual(self.kde_text(), KDE_LEFTOVER.replace("ProxyType=1", "ProxyType=0"))

if __name__ == "__main__":
    unittest.main()
