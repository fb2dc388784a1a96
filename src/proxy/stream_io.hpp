#pragma once

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <system_error>
#include <tuple>

namespace brivane::proxy {

// Writes that take the direct way when the socket is ready. A completion that goes through the
// socket's loop costs more than the call itself, and most writes succeed at once; so a socket
// in non-blocking mode is first written directly, and only an answer of "would block" leads to
// an asynchronous write. Reads need no such help: the loop itself reads at once when the socket
// may have data, and otherwise waits for it without a system call.

// Puts `socket` in non-blocking mode, unless it is already (which costs no system call).
std::error_code make_non_blocking(asio::ip::tcp::socket& socket);

// The same, for a caller that can do without: on failure the asynchronous way serves all the
// same.
void prefer_direct_io(asio::ip::tcp::socket& socket);

// Writes as much of `bytes` as a non-blocking socket takes now, trying interrupted writes
// again; gives the count written. `error` ends as would_block when the socket took no more, and
// as io_error for a write that took nothing.
std::size_t write_what_fits(asio::ip::tcp::socket& stream, asio::const_buffer bytes, std::error_code& error);

// Writes every byte (interrupted writes are tried again); a write that takes nothing counts as
// an error.
asio::awaitable<std::error_code> write_all(asio::ip::tcp::socket& stream, asio::const_buffer bytes);

}  // namespace brivane::proxy
