#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <string>
#include <system_error>

namespace brivane::proxy {

// Relays one client connection to the upstream proxy at (host, port): reads the client's
// request head, opens a new upstream connection, then asks for a tunnel carrying the Basic
// credentials `auth`, or passes a plain request with its head rewritten to carry them, and
// copies bytes both ways until the connection ends. Every failure closes the client's
// connection; the one answer of its own is "502 Bad Gateway" when the upstream refuses a tunnel.
// Gives success or the error that ended it.
asio::awaitable<std::error_code> handle_client(asio::ip::tcp::socket client, std::string host, std::uint16_t port,
                                               std::string auth);

}  // namespace brivane::proxy
