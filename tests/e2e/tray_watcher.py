#!/usr/bin/env python3
"""A stand-in for the desktop's tray watcher on the session bus of DBUS_SESSION_BUS_ADDRESS: it
owns the watcher's name, takes every item's registration and writes one JSON line to the file
given as argument for each registration and for each tooltip that an item shows, the first one
included. Runs until it is stopped."""

import json
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
</interface></node>"""

ITEM_PATH = "/StatusNotifierItem"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"


class Watcher:
    def __init__(self, bus, log):
        self.bus = bus
        self.log = log
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        bus.register_object("/StatusNotifierWatcher", node.interfaces[0], self.method_called, None, None)

    def note(self, **entry):
        self.log.write(json.dumps(entry) + "\n")
        self.log.flush()

    def method_called(self, bus, sender, path, interface, method, arguments, invocation):
        service = arguments.unpack()[0]
        invocation.return_value(None)
        self.note(event="registered", item=service, sender=sender)
        bus.signal_subscribe(sender, ITEM_INTERFACE, "NewToolTip", ITEM_PATH, None, Gio.DBusSignalFlags.NONE,
                             lambda *_: self.read_tooltip(service))
        self.read_tooltip(service)

    def read_tooltip(self, service):
        def answered(bus, result):
            try:
                icon, pixmaps, title, description = bus.call_finish(result).unpack()[0]
            except GLib.Error as error:
                self.note(event="error", item=service, error=error.message)
                return
            self.note(event="tooltip", item=service, tooltip=title)

        self.bus.call(service, ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                      GLib.Variant("(ss)", (ITEM_INTERFACE, "ToolTip")), None, Gio.DBusCallFlags.NONE, 5000, None,
                      answered)


def main(log_path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    with open(log_path, "a") as log:
        watcher = Watcher(bus, log)
        loop = GLib.MainLoop()
        Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                       lambda *_: watcher.note(event="owned"), lambda *_: loop.quit())
        loop.run()


if __name__ == "__main__":
    main(sys.argv[1])
