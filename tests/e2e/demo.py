#!/usr/bin/env python3
"""The demo behind scripts/demo: the backend stand-in with a demo account and two servers on the
address the program is built for, one authenticating squid for both servers, and the program on a
display. The program keeps its settings and kept login in a home of the demo's own, so the desktop's
own proxy settings stay untouched. Closing the program's window stops everything the demo started.

    demo.py PROGRAM"""

import json
import os
import shutil
import signal
import sys
import tempfile

from desktop import TemporaryHome, VirtualDisplay, free_port
from processes import Processes
from session_bus import SessionBus
from squid import Squid
from stand_ins import ROOT, Backend, port_answers
from world import BACKEND_KEY, BACKEND_PORT

LOGS = os.path.join(ROOT, "build", "demo")

ACCOUNT = {"email": "demo@brivane.test", "password": "brivane-demo", "name": "Demo User", "is_active": True}


def servers(ports):
    return [
        {"id": "demo-1", "label": "#1 Demo upstream : first port", "city": "Localhost", "country": "DE",
         "is_default": True, "is_mine": False, "is_public": False,
         "host": "127.0.0.1", "port": ports[0], "username": "demo-one", "password": "upstream-one"},
        {"id": "demo-2", "label": "#2 Demo upstream : second port", "city": "Localhost", "country": "NL",
         "is_default": False, "is_mine": True, "is_public": False,
         "host": "127.0.0.1", "port": ports[1], "username": "demo-two", "password": "upstream-two"},
    ]


def display_for_the_demo():
    """The desktop's display when there is one; else a virtual one of our own, said so."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"], None
    display = VirtualDisplay()
    print(f"No DISPLAY set: started Xvfb on {display.name}, where the window runs unseen.")
    return display.name, display


def main(program):
    if port_answers(BACKEND_PORT):
        sys.exit(f"Port {BACKEND_PORT} is in use; the program is built to reach its backend there. Stop that first.")
    # The logs of the last demo stay here.
    folder = LOGS
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # Squid drops to the user proxy, who must reach its folder: the checkout may sit in a private one.
    squid_folder = tempfile.mkdtemp(prefix="brivane-demo-squid-")
    os.chmod(squid_folder, 0o755)
    processes = Processes(folder)
    home = TemporaryHome()
    virtual_display = None
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        ports = [free_port(), free_port()]
        rows = servers(ports)
        Squid("demo", squid_folder, ports, {s["username"]: s["password"] for s in rows}).start(processes)
        data_path = os.path.join(folder, "backend.json")
        with open(data_path, "w") as data:
            json.dump({"users": [ACCOUNT], "servers": rows}, data)
        Backend(processes, BACKEND_PORT, data_path, BACKEND_KEY)

        display, virtual_display = display_for_the_demo()
        env = home.environment(display, GSETTINGS_BACKEND="keyfile", XDG_CURRENT_DESKTOP="GNOME")
        xauthority = os.environ.get("XAUTHORITY", os.path.expanduser("~/.Xauthority"))
        if os.path.exists(xauthority):
            env["XAUTHORITY"] = xauthority
        env = SessionBus(processes, env, home.runtime_dir()).env

        program_run = processes.start("brivane", [program], env=env)
        print(f"Brivane is running against the local backend on 127.0.0.1:{BACKEND_PORT}.")
        print(f"  Log in with  e-mail: {ACCOUNT['email']}   password: {ACCOUNT['password']}")
        for row in rows:
            print(f"  Server {row['label']!r}: squid on 127.0.0.1:{row['port']}, forwarding to the internet")
        print(f"  Logs: {folder}")
        print("Close the Brivane window to stop the demo.")
        program_run.wait()
        print(f"Brivane ended (exit code {program_run.returncode}); stopping the demo.")
    finally:
        processes.stop_all()
        if virtual_display:
            virtual_display.stop()
        home.remove()
        shutil.rmtree(squid_folder, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        main(sys.argv[1])
    except KeyboardInterrupt:
        sys.exit(130)
