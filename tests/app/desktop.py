"""What a test of the desktop program needs around it: a virtual display, a home of its own,
and processes that are always stopped. Standard library only."""

import os
import shutil
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(check, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise TimeoutError(f"timed out waiting for {what}")


class VirtualDisplay:
    """Xvfb on a display number it picks itself."""

    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"

    def stop(self):
        stop_process(self.process)


def stop_process(process, grace=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class TemporaryHome:
    """A home and XDG folders of their own, so that nothing of the machine's user is touched."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="brivane-home-")
        self.config = os.path.join(self.path, "config")
        self.data = os.path.join(self.path, "data")
        for folder in (self.config, self.data):
            os.makedirs(folder)

    def environment(self, display, **extra):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("DBUS_", "XDG_", "WAYLAND_", "GSETTINGS_"))}
        env.update(HOME=self.path, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=self.data,
                   XDG_CACHE_HOME=os.path.join(self.path, "cache"), XDG_RUNTIME_DIR=self.runtime_dir(),
                   DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        env.update(extra)
        return env

    def runtime_dir(self):
        folder = os.path.join(self.path, "runtime")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        return folder

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)
