#pragma once

#include <cstdint>
#include <string>

#include "system_proxy/system_proxy.hpp"

namespace brivane::system_proxy {

// GNOME's org.gnome.system.proxy: manual, http and https at 127.0.0.1:{local_port}, the direct
// hosts in ignore-hosts. Errors: "open settings: ..." when the schema is missing or a key that it
// writes is locked; nothing is written then.
Result enable_gnome_proxy(std::uint16_t local_port, const std::string& bypass_host);

// Sets GNOME's proxy mode to none when the setting is ours (mode manual, the http host
// 127.0.0.1); the servers and the list stay. Any other setting is left as it is.
SwitchOffResult disable_gnome_proxy();

}  // namespace brivane::system_proxy
