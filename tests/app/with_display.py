#!/usr/bin/env python3
"""Runs a command on a virtual display of its own, in a temporary home, and gives its exit code."""

import subprocess
import sys

from desktop import TemporaryHome, VirtualDisplay, stop_process


def main(command):
    home = TemporaryHome()
    display = VirtualDisplay()
    try:
        process = subprocess.Popen(command, env=home.environment(display.name, GSETTINGS_BACKEND="memory"))
        try:
            return process.wait(timeout=100)
        except subprocess.TimeoutExpired:
            stop_process(process)
            print("stopped after 100 s", file=sys.stderr)
            return 1
    finally:
        display.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
