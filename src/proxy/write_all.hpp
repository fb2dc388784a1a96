#pragma once

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <system_error>

namespace brivane::proxy {

// Writes every byte of `buffers` (interrupted writes are retried). A write that takes no bytes
// ends early without an error in Asio; here it counts as one.
template <class ConstBufferSequence>
asio::awaitable<std::error_code> write_all(asio::ip::tcp::socket& stream, ConstBufferSequence buffers) {
  const auto [error, written] =
      co_await asio::async_write(stream, buffers, asio::experimental::as_tuple(asio::use_awaitable));
  if (!error && written != asio::buffer_size(buffers)) co_return std::make_error_code(std::errc::io_error);
  co_return error;
}

}  // namespace brivane::proxy
