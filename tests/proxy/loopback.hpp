#pragma once

// Both ends of test connections over real loopback sockets. Every wait is bounded: a wait that
// runs out records a test failure and gives up, so no test hangs on a relay that misbehaves.

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace brivane::test {

using namespace std::chrono_literals;
using Duration = std::chrono::steady_clock::duration;

// Long enough for a loaded machine, short enough that a hang fails quickly.
inline constexpr Duration WAIT_LIMIT = 5s;

// The io_context of the test's own ends, run only from the test's thread.
asio::io_context& test_io();

// Runs test_io() until `result` holds a value or `span` has passed; false when it ran out.
template <class Result>
bool run_until_set(const std::optional<Result>& result, Duration span) {
  auto& io = test_io();
  const auto deadline = std::chrono::steady_clock::now() + span;
  io.restart();
  while (!result && std::chrono::steady_clock::now() < deadline) io.run_one_until(deadline);
  return result.has_value();
}

// One end of a test connection.
class Peer {
 public:
  Peer() : socket_(test_io()) {}
  explicit Peer(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

  // Connects to 127.0.0.1 (or `address`) at `port`; a failed connect fails the test.
  static Peer connect(std::uint16_t port, const asio::ip::address& address = asio::ip::address_v4::loopback());
  // The same for a socket made (and perhaps opened) beforehand.
  void connect_to(std::uint16_t port, const asio::ip::address& address = asio::ip::address_v4::loopback());

  void send(std::string_view bytes);
  std::string receive_exactly(std::size_t count);
  // Reads until the peer ends its sending, or resets the connection.
  std::string receive_to_end();
  // True when the peer sends nothing and does not close for `span`.
  bool stays_quiet(Duration span);
  void shut_down_sending();
  // An abortive close: the peer sees a reset rather than an end.
  void reset();

 private:
  asio::ip::tcp::socket socket_;
};

// The error a connect to `address`:`port` ends with; none when it connects.
std::error_code try_connect(std::uint16_t port, const asio::ip::address& address = asio::ip::address_v4::loopback());

// True once connects to `port` on 127.0.0.1 are refused, within the wait limit.
bool becomes_refused(std::uint16_t port);

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port();

// True when a socket can listen on the IPv6 loopback address ::1, which not every machine has.
bool has_ipv6_loopback();

// A stand-in for the upstream proxy: listens on 127.0.0.1 (or `address`) and hands each
// connection to the test.
class FakeUpstream {
 public:
  explicit FakeUpstream(const asio::ip::address& address = asio::ip::address_v4::loopback());
  std::uint16_t port() const { return port_; }
  Peer accept();
  // True when no connection arrives within `span`.
  bool accepts_nothing_within(Duration span);

 private:
  asio::ip::tcp::acceptor listener_;
  std::uint16_t port_;
};

#ifndef _WIN32
// Why a test that runs out of descriptors is skipped under the sanitizers: with no descriptor free,
// their checks fail and report sound objects as bad.
inline constexpr std::string_view SANITIZERS_NEED_DESCRIPTORS =
    "the sanitizers' checks need descriptors of their own (a pipe to probe memory)";

// The lowest descriptor number that is free, which is the next one the process would get.
int lowest_free_descriptor();

// Lowers this process's open-descriptor limit for its lifetime, so that opening sockets fails.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};
#endif

}  // namespace brivane::test
