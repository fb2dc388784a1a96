#!/usr/bin/env python3
"""The program's tray icon in a tray host that nobody here wrote: Debian's standalone
StatusNotifierItem tray (gtk-sni-tray-standalone, which brings its own watcher) on a virtual
display with a session bus of its own. The icon counts as shown when the tray's strip of the
screen, empty before the program starts, holds the icon's main colour afterwards.

    shown_in_host.py PROGRAM ICON ARTIFACTS"""

import os
import subprocess
import sys
import time
from collections import Counter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import Gdk, GdkPixbuf, Gio, GLib  # noqa: E402

from desktop import TemporaryHome, VirtualDisplay, stop_process, wait_until  # noqa: E402

SCREEN = (640, 640)  # the window (no window manager here places it) stays above the bar
TRAY_HEIGHT = 32
TOLERANCE = 40  # per channel: the host scales the icon and blends its edges
ENOUGH = 30  # pixels of the icon's colour: a 24-pixel icon shows about 50 of them


def main_colour(icon_path):
    """The icon's most frequent opaque colour."""
    icon = GdkPixbuf.Pixbuf.new_from_file(icon_path)
    channels, stride, pixels = icon.get_n_channels(), icon.get_rowstride(), icon.get_pixels()
    seen = Counter()
    for y in range(icon.get_height()):
        for x in range(icon.get_width()):
            at = y * stride + x * channels
            if channels < 4 or pixels[at + 3] == 255:
                seen[tuple(pixels[at:at + 3])] += 1
    return seen.most_common(1)[0][0]


def tray_strip():
    """The bottom strip of the screen, where the tray bar sits."""
    return Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), 0, SCREEN[1] - TRAY_HEIGHT, SCREEN[0],
                                      TRAY_HEIGHT)


def count_near(picture, colour):
    channels, stride, pixels = picture.get_n_channels(), picture.get_rowstride(), picture.get_pixels()
    found = 0
    for y in range(picture.get_height()):
        for x in range(picture.get_width()):
            at = y * stride + x * channels
            if all(abs(pixels[at + i] - colour[i]) <= TOLERANCE for i in range(3)):
                found += 1
    return found


def start_bus(env):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, text=True)
    return bus, bus.stdout.readline().strip()


class Watcher:
    """Asks the watcher on one connection of its own: every new connection is one more peer that
    the host looks at while it starts."""

    def __init__(self, address):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

    def host_registered(self):
        """Whether the tray host has told the watcher that it is there, as a desktop's panel is
        before programs start."""
        try:
            reply = self.bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.freedesktop.DBus.Properties", "Get",
                                       GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                                             "IsStatusNotifierHostRegistered")),
                                       None, Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return False

    def close(self):
        self.bus.close_sync(None)


def start_host(env, watcher, log, tries=3):
    """The host, once it has registered. Now and then it dies of its own while it starts (a failed
    pattern match after a peer's UnknownObject answer); then it is started again."""
    for _ in range(tries):
        host = subprocess.Popen(["gtk-sni-tray-standalone", "--watcher", "--bottom", "--beginning",
                                 "--size", str(TRAY_HEIGHT)], env=env, stdout=log, stderr=log)
        try:
            wait_until(lambda: host.poll() is not None or watcher.host_registered(), 20, "the tray host")
        except TimeoutError:
            stop_process(host)
            raise
        if host.poll() is None:
            return host
        print("the tray host died at its start; starting it again", file=sys.stderr)
    raise TimeoutError(f"the tray host died at its start {tries} times")


def main(program, icon_path, artifacts):
    os.makedirs(artifacts, exist_ok=True)
    colour = main_colour(icon_path)
    display = VirtualDisplay(*SCREEN)
    home = TemporaryHome()
    env = home.environment(display.name, GSETTINGS_BACKEND="memory")
    os.environ["DISPLAY"] = display.name
    started = []
    try:
        bus, address = start_bus(env)
        started.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        watcher = Watcher(address)
        host_log = open(os.path.join(artifacts, "tray-host.log"), "w")
        started.append(start_host(env, watcher, host_log))
        watcher.close()
        Gdk.init([])
        time.sleep(0.5)  # the bar maps itself; nothing of the icon's colour may be there yet
        before = count_near(tray_strip(), colour)
        program_log = open(os.path.join(artifacts, "program.log"), "w")
        started.append(subprocess.Popen([program], env=env, stdout=program_log, stderr=program_log))
        try:
            wait_until(lambda: count_near(tray_strip(), colour) >= ENOUGH, 30, "the icon in the tray")
        finally:
            Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), 0, 0, *SCREEN).savev(
                os.path.join(artifacts, "tray-host.png"), "png", [], [])
        print(f"icon colour {colour}: {before} pixels before the program, "
              f"{count_near(tray_strip(), colour)} after; screenshot in {artifacts}/tray-host.png")
        return 0 if before < ENOUGH else 1
    except TimeoutError as failure:
        print(f"{failure}; see {artifacts}/tray-host.png", file=sys.stderr)
        return 1
    finally:
        for process in reversed(started):
            stop_process(process)
        if Gdk.Display.get_default():
            Gdk.Display.get_default().close()  # before the display goes, which Xlib would answer by exiting
        display.stop()
        home.remove()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
