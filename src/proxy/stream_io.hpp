#pragma once

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/ip/tcp.hpp>
#include <cstddef>
#include <system_error>
#include <tuple>

namespace brivane::proxy {

// Reads and writes that take the direct way when the socket is ready. Every completion that
// goes through a scheduler costs more than the call itself (measured on the shared runtime,
// where it may also wake another worker thread: about 60 us a trip on the build machine,
// against a few us for the call); so a socket in non-blocking mode is first read or written directly, and only
// an answer of "would block" leads to an asynchronous operation. Sockets in blocking mode only
// ever take the asynchronous way.

// Puts `socket` in non-blocking mode so that the direct way is open; without it (on failure)
// the asynchronous way serves all the same.
void prefer_direct_io(asio::ip::tcp::socket& socket);

// One read of at most `into.size()` bytes; eof when the peer has ended its sending.
asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::ip::tcp::socket& stream,
                                                                    asio::mutable_buffer into);

// Writes every byte (interrupted writes are tried again); a write that takes nothing counts as
// an error.
asio::awaitable<std::error_code> write_all(asio::ip::tcp::socket& stream, asio::const_buffer bytes);

}  // namespace brivane::proxy
