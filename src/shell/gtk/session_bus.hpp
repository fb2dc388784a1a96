#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "shell/gtk/glib_handles.hpp"

namespace brivane::shell::gtk {

using BusReady = std::function<void(GObjectPtr<GDBusConnection>)>;

// Opens a connection of our own to the bus at `address`, without blocking: `ready` gets it on
// the calling thread's main context, or nothing when that failed. Unlike the shared session bus
// connection, it never ends the process when the bus goes away. Once `cancellable` is
// cancelled, `ready` is never called.
void open_bus_connection(const std::string& address, GCancellable* cancellable, BusReady ready);

}  // namespace brivane::shell::gtk
