"""A session bus of the run's own with an unlocked keyring on it, the Secret Service behind the
program's kept login."""

import os
import subprocess

from desktop import wait_until

KEYRING_PASSWORD = "brivane-test-keyring"


class SessionBus:
    def __init__(self, processes, env, runtime_dir):
        self.socket = os.path.join(runtime_dir, "bus")
        self.address = f"unix:path={self.socket}"
        self.env = {**env, "DBUS_SESSION_BUS_ADDRESS": self.address}
        processes.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={self.address}"],
                        env=env)
        wait_until(lambda: os.path.exists(self.socket), 10, "the session bus")
        keyring = processes.start("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock",
                                              "--components=secrets"], env=self.env, stdin=subprocess.PIPE)
        keyring.stdin.write(KEYRING_PASSWORD.encode())
        keyring.stdin.close()
        wait_until(lambda: self.name_has_owner("org.freedesktop.secrets"), 10, "the keyring on the session bus")

    def name_has_owner(self, name):
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
                               env=self.env, capture_output=True, text=True)
        return "boolean true" in reply.stdout
