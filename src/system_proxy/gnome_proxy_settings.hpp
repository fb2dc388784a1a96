#pragma once

#include <cstdint>
#include <string>

#include "system_proxy/system_proxy.hpp"

namespace brivane::system_proxy {

// GNOME's org.gnome.system.proxy: manual, http and https at 127.0.0.1:{local_port}, the direct
// hosts in ignore-hosts. Errors: "open settings: ..." when the schema is missing or a key that it
// writes is locked; nothing is written then.
Result enable_gnome_proxy(std::uint16_t local_port, const std::string& bypass_host);

// Sets GNOME's proxy mode to none; the servers and the list stay.
Result disable_gnome_proxy();

}  // namespace brivane::system_proxy
