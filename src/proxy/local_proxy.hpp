#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "proxy/stop_channel.hpp"

namespace brivane::proxy {

struct LocalProxy {
  std::uint16_t port;  // the listener's real port, never 0
  StopSender stop_tx;
};

// Opens a listener on 127.0.0.1 at a port the system chooses and starts its accept loop on one
// of the runtime's single-threaded contexts; each accepted connection is relayed to the
// upstream proxy at (host, port) with the Basic credential text `auth`, on the next of those
// contexts in turn. Never waits on the network.
// Errors: "Could not open a local port: {os error}" when the listener cannot be opened, the
// error's text alone when its address cannot be read. On error nothing is left running.
std::expected<LocalProxy, std::string> start_local_proxy(std::string host, std::uint16_t port,
                                                         std::string auth);

}  // namespace brivane::proxy
