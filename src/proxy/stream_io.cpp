#include "proxy/stream_io.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace brivane::proxy {
namespace {

constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

void prefer_direct_io(asio::ip::tcp::socket& socket) {
  std::error_code ignored;
  socket.non_blocking(true, ignored);
}

asio::awaitable<std::tuple<std::error_code, std::size_t>> read_some(asio::ip::tcp::socket& stream,
                                                                    asio::mutable_buffer into) {
  if (stream.non_blocking()) {
    std::error_code error;
    const std::size_t count = stream.read_some(into, error);
    if (error != asio::error::would_block) co_return std::tuple{error, count};
  }
  co_return co_await stream.async_read_some(into, as_tuple);
}

asio::awaitable<std::error_code> write_all(asio::ip::tcp::socket& stream, asio::const_buffer bytes) {
  std::error_code error = asio::error::would_block;
  std::size_t written = 0;
  if (stream.non_blocking()) written = asio::write(stream, bytes, error);
  if (error == asio::error::would_block) {
    const auto [async_error, more] = co_await asio::async_write(stream, bytes + written, as_tuple);
    error = async_error;
    written += more;
  }
  // Asio ends a write that took nothing without an error.
  if (!error && written != bytes.size()) co_return std::make_error_code(std::errc::io_error);
  co_return error;
}

}  // namespace brivane::proxy
