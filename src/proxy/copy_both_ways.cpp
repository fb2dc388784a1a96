#include "proxy/copy_both_ways.hpp"

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "proxy/stream_io.hpp"

namespace brivane::proxy {
namespace {

// A direction whose sockets are always ready would never wait, and so never let the other
// direction (on the same thread) or other tasks of its worker run; every so many reads it goes
// to the back of the queue.
constexpr unsigned READS_BETWEEN_TURNS = 128;

asio::awaitable<std::error_code> copy_one_way(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
  std::array<char, COPY_BUFFER_BYTES> buffer;
  for (unsigned reads = 1;; ++reads) {
    if (reads % READS_BETWEEN_TURNS == 0) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    const auto [read_error, count] = co_await read_some(from, asio::buffer(buffer));
    if (read_error == asio::error::eof) {
      std::error_code shutdown_error;
      to.shutdown(asio::ip::tcp::socket::shutdown_send, shutdown_error);
      co_return shutdown_error;
    }
    if (read_error) co_return read_error;
    if (const auto write_error = co_await write_all(to, asio::buffer(buffer.data(), count))) co_return write_error;
  }
}

// Cancels the other direction as soon as one fails.
struct EndAtFirstFailure {
  asio::cancellation_type operator()(const std::exception_ptr& exception, const std::error_code& error) const {
    return exception || error ? asio::cancellation_type::all : asio::cancellation_type::none;
  }
};

}  // namespace

asio::awaitable<std::error_code> copy_both_ways(asio::ip::tcp::socket& client, asio::ip::tcp::socket& upstream) {
  const auto executor = co_await asio::this_coro::executor;
  const auto [order, outgoing_exception, outgoing, incoming_exception, incoming] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, copy_one_way(client, upstream), asio::experimental::deferred),
          asio::co_spawn(executor, copy_one_way(upstream, client), asio::experimental::deferred))
          .async_wait(EndAtFirstFailure{}, asio::use_awaitable);
  co_return order[0] == 0 ? (outgoing ? outgoing : incoming) : (incoming ? incoming : outgoing);
}

}  // namespace brivane::proxy
