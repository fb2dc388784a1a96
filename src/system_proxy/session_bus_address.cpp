/*
 * Returns the session bus address as a string. DBUS_SESSION_BUS_ADDRESS is used first; only when
 * it is unset or empty does the code look for the runtime directory's bus socket, whose path is
 * escaped into a unix:path address.
 */
#include "system_proxy/session_bus_address.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace brivane::system_proxy {
namespace {

bool is_socket(const std::string& path) {
  struct stat info {};
  // stat follows symlinks, so a link to a socket counts. A missing path or any other file type
  // gives false.
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string unix_path_address(const std::string& path) {
  // Escaping stops characters such as ';' or ',' in the path from splitting the address into extra
  // keys or addresses.
  const std::unique_ptr<gchar, decltype(&g_free)> escaped(g_dbus_address_escape_value(path.c_str()), g_free);
  return "unix:path=" + std::string(escaped.get());
}

}  // namespace

std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    // Any autolaunch: part, even one of several addresses, makes the result empty without trying
    // the runtime socket.
    if (std::string_view(address).find("autolaunch:") != std::string_view::npos) return {};
    return address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  const std::string socket = std::string(runtime) + "/bus";
  return is_socket(socket) ? unix_path_address(socket) : std::string();
}

}  // namespace brivane::system_proxy
