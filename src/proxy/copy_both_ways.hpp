#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <system_error>

namespace brivane::proxy {

// Bytes of one direction's buffer: one per direction and relay.
inline constexpr std::size_t COPY_BUFFER_BYTES = 8'192;

// Copies bytes both ways at once until both directions have ended, or until the first error in
// either, which ends the other at once. A side that ends its sending gets the sending direction
// towards the other side shut down, and the opposite direction goes on. Gives the first error.
// The two directions share their state unguarded: the sockets' executor must run one handler at
// a time (a single-threaded context, as every relay has).
asio::awaitable<std::error_code> copy_both_ways(asio::ip::tcp::socket& client, asio::ip::tcp::socket& upstream);

}  // namespace brivane::proxy
