"""The child processes of one run: each with its output in a log file of its own, stopped by its
PID (TERM, then KILL), the last started first. Standard library only."""

import os
import subprocess

from desktop import stop_process


class Processes:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.running = []

    def start(self, name, argv, env=None, **popen):
        """Starts argv with stdout and stderr in {log_dir}/{name}.log; gives the Popen."""
        log_path = os.path.join(self.log_dir, f"{name}.log")
        with open(log_path, "ab") as log:
            process = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT, **popen)
        process.log_path = log_path
        self.running.append(process)
        return process

    def stop(self, process):
        if process in self.running:
            self.running.remove(process)
        stop_process(process)

    def stop_all(self):
        for process in reversed(list(self.running)):
            self.stop(process)
