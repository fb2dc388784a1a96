#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <system_error>

namespace brivane::proxy {

// A new connection to the upstream proxy. An address literal is used as it stands; a name is
// looked up through the system resolver on the runtime's look-up threads, so that a slow lookup
// holds no worker. Each address is tried in the order the lookup gives until one connects.
// No time-out besides the system's own. The socket given is in non-blocking mode where the
// system allows, so that writes may take the direct way.
asio::awaitable<std::expected<asio::ip::tcp::socket, std::error_code>> connect_upstream(const std::string& host,
                                                                                        std::uint16_t port);

}  // namespace brivane::proxy
