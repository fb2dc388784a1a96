"""The tray icon on a desktop whose tray speaks the item protocol: a stand-in watcher on the
world's session bus (tray_watcher.py) sees the program's item register with the tooltip
"Brivane — not connected", which names the server after a connect and goes back after the
disconnect. Run through tests/e2e/run."""

import json
import os
import sys
import unittest

from desktop import wait_until
from program import ProgramPage
from world import USER, World

HERE = os.path.dirname(os.path.abspath(__file__))
NOT_CONNECTED = "Brivane \u2014 not connected"
CONNECTED = "Brivane \u2014 connected to #1 Lisbon"


class Tray(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.world = World.started_for(cls)
        cls.log = os.path.join(cls.world.scratch, "watcher.jsonl")
        cls.world.processes.start("tray-watcher", [sys.executable, "-B", os.path.join(HERE, "tray_watcher.py"), cls.log],
                                  env=cls.world.env)
        wait_until(lambda: cls.events("owned"), 10, "the watcher's name")
        cls.world.start_program()
        cls.page = ProgramPage(cls.world.driver)

    @classmethod
    def events(cls, kind):
        if not os.path.exists(cls.log):
            return []
        with open(cls.log) as lines:
            return [entry for entry in map(json.loads, lines) if entry["event"] == kind]

    def tooltips(self):
        return [entry["tooltip"] for entry in self.events("tooltip")]

    def wait_for_tooltip(self, expected):
        try:
            wait_until(lambda: self.tooltips() and self.tooltips()[-1] == expected, 20, repr(expected))
        except TimeoutError:
            self.fail(f"the watcher saw the tooltips {self.tooltips()}, not ending in {expected!r}")

    def test_the_item_registers_and_its_tooltip_follows_connect_and_disconnect(self):
        wait_until(lambda: self.events("registered"), 20, "the item's registration")
        self.wait_for_tooltip(NOT_CONNECTED)
        shown = self.page.wait(lambda p: p["main"] or p["login"], "the first screen")
        if not shown["main"]:
            self.page.log_in(USER["email"], USER["password"])
        self.page.wait(lambda p: p["main"] and p["status"] == "Not connected", "the main screen")

        self.page.press_toggle()
        self.page.wait(lambda p: p["status"].startswith("Connected"), "the connected state", timeout=30)
        self.wait_for_tooltip(CONNECTED)

        self.page.press_toggle()
        self.page.wait(lambda p: p["status"] == "Not connected", "the disconnected state", timeout=30)
        self.wait_for_tooltip(NOT_CONNECTED)

        registered = self.events("registered")
        self.assertEqual(len(registered), 1, registered)
        self.assertEqual({entry["item"] for entry in self.events("tooltip")}, {registered[0]["item"]})
        self.assertEqual(self.events("error"), [])


if __name__ == "__main__":
    unittest.main()
