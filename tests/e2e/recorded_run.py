"""A wrapper for WebDriver to start the program with: the program keeps the wrapper's PID, its
error output goes to a file, and its exit status is written down when it ends."""

import os

from desktop import wait_until
from world import PROGRAM


class RecordedRun:
    def __init__(self, folder, name):
        self.pid_file = os.path.join(folder, f"{name}.pid")
        self.exit_file = os.path.join(folder, f"{name}.exit")
        self.errors = os.path.join(folder, f"{name}-errors.log")
        self.wrapper = os.path.join(folder, f"{name}-run")
        with open(self.wrapper, "w") as script:
            # The inner shell runs in the foreground, so the program gets the signals' default
            # dispositions, and it becomes the program under the PID it wrote.
            script.write("#!/bin/sh\n"
                         f"sh -c 'echo $$ > \"{self.pid_file}\"; exec \"$0\" \"$@\"' \"{PROGRAM}\" \"$@\""
                         f" 2> \"{self.errors}\"\n"
                         f"echo $? > \"{self.exit_file}\"\n")
        os.chmod(self.wrapper, 0o755)

    def pid(self):
        with open(self.pid_file) as noted:
            return int(noted.read())

    def error_output(self):
        if not os.path.exists(self.errors):
            return ""
        with open(self.errors) as written:
            return written.read()

    def exit_status(self, timeout=20):
        wait_until(lambda: os.path.exists(self.exit_file) and os.path.getsize(self.exit_file), timeout,
                   "the program's end")
        with open(self.exit_file) as noted:
            return int(noted.read())
