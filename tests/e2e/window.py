"""What the program shows outside its page, read from the X server through the shell's own test
of the program, which knows how to find its main window."""

import re
import subprocess
import types

from program_test import RunningProgram


def program_title(env):
    """The title of the program's main window, or None while it has none."""
    properties = RunningProgram.window_properties(types.SimpleNamespace(env=env))
    return properties and properties["title"]


def tray_tooltip(env):
    """The tray icon's tooltip, which the test build of the program writes to the root window."""
    out = subprocess.run(["xprop", "-root", "_BRIVANE_TRAY_TOOLTIP"], env={**env, "LC_ALL": "C.UTF-8"},
                         capture_output=True, text=True).stdout
    found = re.search(r'= "(.*)"', out)
    return found and found.group(1)
