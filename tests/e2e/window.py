"""What the program shows outside its page, read from the X server through the shell's own test
of the program, which knows how to find its main window."""

import types

from program_test import RunningProgram


def program_title(env):
    """The title of the program's main window, or None while it has none."""
    properties = RunningProgram.window_properties(types.SimpleNamespace(env=env))
    return properties and properties["title"]
