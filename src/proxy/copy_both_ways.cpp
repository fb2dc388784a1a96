#include "proxy/copy_both_ways.hpp"

#include <array>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

namespace brivane::proxy {
namespace {

using asio::ip::tcp;

// A direction whose sockets are always ready would never wait, and so never let the other
// direction (on the same thread) or other tasks of its loop run; every so many reads it goes to
// the back of the queue.
constexpr unsigned READS_BETWEEN_TURNS = 128;

// One direction: what was read from `from` and is still to be written to `to`.
struct Direction {
  tcp::socket& from;
  tcp::socket& to;
  char* buffer;
  std::size_t filled = 0;
  std::size_t written = 0;
  unsigned reads = 0;
};

// The copy as one block made when it starts: its state first, then the two buffers, so that
// an idle tunnel which has passed a few bytes each way has touched little more than the first
// page of each buffer. The steps read and write directly while the sockets are ready and wait
// for readiness otherwise, so a waiting direction holds nothing but its wait.
template <typename Handler>
class TwoWayCopy {
 public:
  static void start(tcp::socket& client, tcp::socket& upstream, Handler&& handler) {
    auto* copy = new TwoWayCopy(client, upstream, std::move(handler));
    // Through the queue, so that the caller never completes inside the call that starts it.
    asio::post(client.get_executor(), [copy] { copy->run(copy->outgoing_); });
    asio::post(client.get_executor(), [copy] { copy->run(copy->incoming_); });
  }

 private:
  TwoWayCopy(tcp::socket& client, tcp::socket& upstream, Handler&& handler)
      : handler_(std::move(handler)),
        outgoing_{client, upstream, outgoing_buffer_.data()},
        incoming_{upstream, client, incoming_buffer_.data()} {}

  void run(Direction& way) {
    while (!first_error_) {
      if (way.written < way.filled) {
        if (!write_some(way)) return;
      } else if (++way.reads % READS_BETWEEN_TURNS == 0) {
        asio::post(way.from.get_executor(), [this, &way] { read_after_turn(way); });
        return;
      } else if (!read_some(way)) {
        return;
      }
    }
    end(way, {});  // the other direction failed
  }

  void read_after_turn(Direction& way) {
    if (first_error_) return end(way, {});
    if (read_some(way)) run(way);
  }

  // Gives whether the direction goes on at once; otherwise it waits or has ended.
  bool read_some(Direction& way) {
    std::error_code error;
    const std::size_t count = way.from.read_some(asio::buffer(way.buffer, COPY_BUFFER_BYTES), error);
    if (error == asio::error::would_block) {
      way.from.async_wait(tcp::socket::wait_read, [this, &way](std::error_code waited) { resume(way, waited); });
      return false;
    }
    if (error == asio::error::eof) {
      way.to.shutdown(tcp::socket::shutdown_send, error);
      end(way, error);
      return false;
    }
    if (error) {
      end(way, error);
      return false;
    }
    way.filled = count;
    way.written = 0;
    return true;
  }

  bool write_some(Direction& way) {
    std::error_code error;
    const std::size_t count =
        way.to.write_some(asio::buffer(way.buffer + way.written, way.filled - way.written), error);
    if (error == asio::error::interrupted) return true;
    if (error == asio::error::would_block) {
      way.to.async_wait(tcp::socket::wait_write, [this, &way](std::error_code waited) { resume(way, waited); });
      return false;
    }
    if (!error && count == 0) error = std::make_error_code(std::errc::io_error);
    if (error) {
      end(way, error);
      return false;
    }
    way.written += count;
    return true;
  }

  void resume(Direction& way, std::error_code waited) {
    if (waited || first_error_) return end(way, waited);
    run(way);
  }

  // The first error ends the other direction too: its wait is cancelled.
  void end(Direction& way, std::error_code error) {
    if (error && !first_error_) {
      first_error_ = error;
      std::error_code ignored;
      way.from.cancel(ignored);
      way.to.cancel(ignored);
    }
    if (--running_ > 0) return;
    auto handler = std::move(handler_);
    const std::error_code result = first_error_;
    delete this;
    std::move(handler)(result);
  }

  Handler handler_;
  Direction outgoing_;
  Direction incoming_;
  int running_ = 2;
  std::error_code first_error_;
  // Left uninitialised: the copy writes before it reads.
  std::array<char, COPY_BUFFER_BYTES> outgoing_buffer_;
  std::array<char, COPY_BUFFER_BYTES> incoming_buffer_;
};

}  // namespace

asio::awaitable<std::error_code> copy_both_ways(tcp::socket& client, tcp::socket& upstream) {
  std::error_code error;
  client.non_blocking(true, error);
  if (!error) upstream.non_blocking(true, error);
  if (error) co_return error;
  constexpr auto as_tuple = asio::experimental::as_tuple(asio::use_awaitable);
  const auto [result] = co_await asio::async_initiate<decltype(as_tuple), void(std::error_code)>(
      [&client, &upstream]<typename Handler>(Handler&& handler) {
        TwoWayCopy<std::decay_t<Handler>>::start(client, upstream, std::forward<Handler>(handler));
      },
      as_tuple);
  co_return result;
}

}  // namespace brivane::proxy
