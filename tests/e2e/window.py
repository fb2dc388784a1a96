"""What the program shows outside its page, read from the X server: the titles of its windows."""

import re
import subprocess


def _xprop(env, *args):
    return subprocess.run(["xprop", *args], env=env, capture_output=True, text=True, timeout=10).stdout


def top_level_windows(env):
    listing = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True,
                             timeout=10).stdout
    return re.findall(r"^\s+(0x[0-9a-f]+) ", listing, re.M)


def window_titles(env):
    """The UTF-8 titles (_NET_WM_NAME) of the display's top-level windows that have one."""
    titles = []
    for window in top_level_windows(env):
        match = re.search(r'= "(.*)"$', _xprop(env, "-id", window, "_NET_WM_NAME"), re.M)
        if match:
            titles.append(match.group(1).encode("latin-1", "backslashreplace").decode("unicode_escape")
                          if "\\" in match.group(1) else match.group(1))
    return titles


def program_title(env):
    """The title of the program's window: the one top-level title that begins with Brivane."""
    titles = [t for t in window_titles(env) if t.startswith("Brivane")]
    return titles[0] if len(titles) == 1 else None
