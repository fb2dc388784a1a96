#include "system_proxy/kio_reload_signal.hpp"

#include <gio/gio.h>

#include <string>

#include "system_proxy/gobject_ptr.hpp"
#include "system_proxy/session_bus_address.hpp"

namespace brivane::system_proxy {
namespace {

// A connection of our own, closed after the signal: the shared one would end the process when
// the bus goes away.
GObjectPtr<GDBusConnection> connect_to(const std::string& address) {
  const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return GObjectPtr<GDBusConnection>(
      g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr));
}

}  // namespace

void send_kio_reload_signal() {
  const std::string address = session_bus_address();
  if (address.empty()) return;
  const GObjectPtr<GDBusConnection> bus = connect_to(address);
  if (!bus) return;
  // The argument names one protocol whose workers reload; empty means all of them.
  g_dbus_connection_emit_signal(bus.get(), nullptr, "/KIO/Scheduler", "org.kde.KIO.Scheduler",
                                "reparseSlaveConfiguration", g_variant_new("(s)", ""), nullptr);
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
}

}  // namespace brivane::system_proxy
