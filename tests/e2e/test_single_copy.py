"""One copy per user session: a second start while the first copy is connected hands over to it.
The second ends with status 0 within seconds and leaves one window; the first stays connected,
with its setting on and its local port answering, and no login is traded again. Run through
tests/e2e/run."""

import os
import re
import subprocess
import time
import unittest

from program import ProgramPage
from stand_ins import port_answers
from world import ARTIFACTS, PROGRAM, USER, World

SECOND_START_BOUND_S = 5


def shown_windows(env):
    """The top-level windows on the display that are shown and titled by the program (its main
    window's title begins with the product name); GDK's own helper windows are never shown."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    ids = re.findall(r'^\s+(0x[0-9a-f]+) "Brivane[^"]*":', tree, re.MULTILINE)
    return [window for window in ids
            if "IsViewable" in subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True,
                                              text=True).stdout]


class SingleCopy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = World.running_for(cls)
        cls.page = ProgramPage(cls.world.driver)

    def log_in_and_connect(self):
        self.page.open_main_screen(USER["email"], USER["password"])
        self.page.connect()
        settings = self.world.wait_for_manual_settings()
        self.assertTrue(port_answers(settings["http"]["port"]))
        return settings

    def logins_since(self, since):
        return [entry for entry in self.world.backend.log()
                if entry["route"] in ("password", "refresh") and entry["time"] >= since * 1000]

    def start_second_copy(self):
        with open(os.path.join(ARTIFACTS, "second-copy.log"), "wb") as log:
            second = subprocess.Popen([PROGRAM], env=self.world.env, stdout=log, stderr=subprocess.STDOUT)
        try:
            return second.wait(SECOND_START_BOUND_S)
        except subprocess.TimeoutExpired:
            second.terminate()
            second.wait(10)
            self.fail(f"the second start still ran after {SECOND_START_BOUND_S} s")

    def test_a_second_start_hands_over_and_the_first_stays_connected(self):
        before = self.log_in_and_connect()
        self.assertEqual(len(shown_windows(self.world.env)), 1)
        started = time.time()

        self.assertEqual(self.start_second_copy(), 0)

        self.assertEqual(len(shown_windows(self.world.env)), 1)
        time.sleep(1)  # a setting written on the way out would have landed by now
        self.assertEqual(self.world.proxy_settings(), before)
        self.assertTrue(port_answers(before["http"]["port"]))
        self.assertTrue(self.page.read()["status"].startswith("Connected"))
        self.assertEqual(self.logins_since(started), [])


if __name__ == "__main__":
    unittest.main()
