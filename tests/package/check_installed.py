#!/usr/bin/env python3
"""The installed program, in the root it was installed in, on a virtual display of the host.

    check_installed.py ROOT IDENTIFIER TWIN

/usr/bin/brivane must show a window whose WM_CLASS is the identifier and whose icon is the
theme's 128-pixel picture. TWIN starts the test build of the same program from ROOT's /usr/bin
(it differs only in allowing WebDriver), through which the page asks for badge 7: the picture
must come from /usr/share/brivane/badges/7.png."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from desktop import VirtualDisplay, stop_process, wait_until  # noqa: E402
from png import read_rgba, write_filled  # noqa: E402

ROOT = IDENTIFIER = TWIN = ""
BADGE_COLOUR = (255, 0, 255, 255)

INVOKE = """
const [command, args, done] = arguments;
window.__BRIVANE__.invoke(command, args).then((value) => done({ ok: value }), (error) => done({ error }));
"""


def x(display, *command):
    """The output of an X client, or nothing when it got no answer in time: callers ask again.
    A loaded machine may keep the server busy (a client's server grab) for a few seconds."""
    try:
        return subprocess.run(command, env={"DISPLAY": display}, capture_output=True, text=True, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return ""


def window_of_class(display, identifier):
    """The id of the shown top-level window whose WM_CLASS is (identifier, identifier), or None.
    GTK's group leader, never shown, carries the same class."""
    wanted = f'("{identifier}" "{identifier}")'
    for line in x(display, "xwininfo", "-root", "-children").splitlines():
        if wanted in line:
            window = line.split()[0]
            if "IsViewable" in x(display, "xwininfo", "-id", window):
                return window
    return None


def window_icon(display, window):
    """The first picture of _NET_WM_ICON: width, height and its pixels as RGBA tuples."""
    text = x(display, "xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON")
    numbers = [int(n) for n in re.findall(r"\d+", text.partition("=")[2])]
    if len(numbers) < 2:
        return None
    width, height = numbers[0], numbers[1]
    argb = numbers[2:2 + width * height]
    return width, height, [((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24) for p in argb]


def theme_picture():
    width, height, rows = read_rgba(os.path.join(ROOT, f"usr/share/icons/hicolor/128x128/apps/{IDENTIFIER}.png"))
    return width, height, [tuple(row[i:i + 4]) for row in rows for i in range(0, len(row), 4)]


def same_picture(shown, expected):
    """Equal pixel for pixel; fully transparent pixels match whatever their colour."""
    if shown is None or shown[:2] != expected[:2]:
        return False
    return all(a == b or (a[3] == 0 and b[3] == 0) for a, b in zip(shown[2], expected[2]))


def program_environment(display):
    return {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "DISPLAY": display,
            "GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", "LANG": "C.UTF-8",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}


class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.display = VirtualDisplay()
        self.addCleanup(self.display.stop)

    def test_window_is_named_by_the_identifier_and_shows_the_theme_icon(self):
        program = subprocess.Popen(["chroot", ROOT, "/usr/bin/brivane"], env=program_environment(self.display.name))
        self.addCleanup(stop_process, program)
        window = wait_until(lambda: program.poll() is None and window_of_class(self.display.name, IDENTIFIER),
                            60, "a window of class " + IDENTIFIER)
        self.assertIn(f'WM_CLASS(STRING) = "{IDENTIFIER}", "{IDENTIFIER}"',
                      x(self.display.name, "xprop", "-id", window, "WM_CLASS"))
        # The class is set as the window is made; the icon follows.
        shown = wait_until(lambda: window_icon(self.display.name, window), 10, "the window's icon")
        self.assertTrue(same_picture(shown, theme_picture()),
                        f"the window icon ({shown and shown[:2]}) is not the theme's 128-pixel picture")

    def test_badges_come_from_the_installed_resource_folder(self):
        from webdriver import Driver
        badges = os.path.join(ROOT, "usr/share/brivane/badges")
        write_filled(os.path.join(badges, "7.png"), 16, BADGE_COLOUR)
        self.addCleanup(os.remove, os.path.join(badges, "7.png"))
        driver = Driver(program_environment(self.display.name), os.path.join(ROOT, "tmp", "driver.log"))
        self.addCleanup(driver.stop)
        driver.start_session(TWIN)
        wait_until(lambda: driver.script("return document.readyState") == "complete", 60, "the page")
        window = wait_until(lambda: window_of_class(self.display.name, IDENTIFIER), 30, "the window")
        plain = theme_picture()
        self.assertTrue(same_picture(window_icon(self.display.name, window), plain))
        answer = driver.async_script(INVOKE, "set_status", {"connected": True, "label": "#7 : Berlin"})
        self.assertEqual(answer, {"ok": None})
        corner = 127 * 128 + 127  # the badge covers the lower right quarter
        wait_until(lambda: window_icon(self.display.name, window)[2][corner] == BADGE_COLOUR, 10, "badge 7")


if __name__ == "__main__":
    ROOT, IDENTIFIER, TWIN = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
