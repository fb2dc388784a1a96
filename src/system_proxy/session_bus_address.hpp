#pragma once

#include <string>

namespace brivane::system_proxy {

// The session bus named by the environment, or the per-user bus socket $XDG_RUNTIME_DIR/bus;
// empty when there is none. Never an autolaunched bus, which would start a daemon for nobody.
std::string session_bus_address();

}  // namespace brivane::system_proxy
