#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <string>

#include "proxy/stop_channel.hpp"

namespace brivane::proxy {

// Accepts connections on `listener` until the stop channel fires (a sent stop or a destroyed
// sender), starting a relay task of its own for each with copies of `host` and `auth`; then
// closes the listener. Running relays are left to end by themselves.
asio::awaitable<void> accept_loop(asio::ip::tcp::acceptor listener, StopReceiver stop_rx, std::string host,
                                  std::uint16_t port, std::string auth);

}  // namespace brivane::proxy
