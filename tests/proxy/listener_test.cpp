// The loopback listener and its accept loop.

#include <gtest/gtest.h>

#include <thread>

#include "common/os_error.hpp"
#include "proxy/accept_loop.hpp"
#include "proxy/tunnel_request.hpp"
#include "relay_fixture.hpp"

#ifndef _WIN32
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#endif

namespace brivane::test {
namespace {

TEST_F(RelayTest, ListensOnIpv4LoopbackAlone) {
  ASSERT_NE(proxy_.port, 0);
  EXPECT_FALSE(try_connect(proxy_.port));
  EXPECT_TRUE(try_connect(proxy_.port, asio::ip::address_v6::loopback()));
  EXPECT_TRUE(try_connect(proxy_.port, asio::ip::make_address("127.0.0.2")));
}

TEST_F(RelayTest, ThePortIsTheOneThatAccepts) {
  auto [client, upstream] = open_tunnel();  // reached through proxy_.port
  client.send("x");
  EXPECT_EQ(upstream.receive_exactly(1), "x");
}

struct StopCase {
  std::string_view name;
  void (*stop)(proxy::LocalProxy&);
};

TEST(AcceptLoop, EndsAndFreesItsPortOnAStopOrADroppedSender) {
  const StopCase cases[] = {
      {"sent", [](proxy::LocalProxy& p) { EXPECT_TRUE(p.stop_tx.send()); }},
      {"dropped", [](proxy::LocalProxy& p) { auto gone = std::move(p.stop_tx); }},
  };
  FakeUpstream upstream;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto proxy = start_proxy(upstream.port());
    c.stop(proxy);
    EXPECT_TRUE(becomes_refused(proxy.port));
  }
}

TEST_F(RelayTest, RelaysOutliveTheirLoop) {
  auto [client, upstream] = open_tunnel();
  EXPECT_TRUE(proxy_.stop_tx.send());
  ASSERT_TRUE(becomes_refused(proxy_.port));
  client.send("still");
  EXPECT_EQ(upstream.receive_exactly(5), "still");
  upstream.send("here");
  EXPECT_EQ(client.receive_exactly(4), "here");
}

TEST_F(RelayTest, RelaysAreIndependentOfEachOther) {
  auto [first_client, first_upstream] = open_tunnel();
  auto [second_client, second_upstream] = open_tunnel();
  first_upstream.reset();
  EXPECT_EQ(first_client.receive_to_end(), "");
  second_client.send("on");
  EXPECT_EQ(second_upstream.receive_exactly(2), "on");
  auto [third_client, third_upstream] = open_tunnel();  // and the loop still accepts
  third_upstream.send("new");
  EXPECT_EQ(third_client.receive_exactly(3), "new");
}

#ifndef _WIN32
// Runs in a process of its own. While its descriptor limit is lowered, a new listener cannot
// open and a client waits to be accepted, so the loop's accepts fail; once the limit is put
// back, that client is relayed. Exit codes tell which step failed.
[[noreturn]] void run_out_of_descriptors() {
  FakeUpstream upstream;
  auto proxy = start_proxy(upstream.port());
  Peer client(asio::ip::tcp::socket(test_io(), asio::ip::tcp::v4()));  // its descriptor exists already
  {
    const DescriptorLimit shortage{rlim_t(lowest_free_descriptor())};
    const auto refused = proxy::start_local_proxy("127.0.0.1", upstream.port(), "");
    if (refused || refused.error() != "Could not open a local port: " + os_error_text(EMFILE)) {
      std::fprintf(stderr, "listener: %s\n", refused ? "opened" : refused.error().c_str());
      std::exit(2);
    }
    client.connect_to(proxy.port);  // completed by the system; accepting it needs a descriptor
    std::this_thread::sleep_for(300ms);
  }
  client.send("CONNECT example.com:443 HTTP/1.1\r\n\r\n");
  const std::string request = tunnel_request_for("example.com:443");
  const bool relayed = upstream.accept().receive_exactly(request.size()) == request;
  std::exit(relayed && !::testing::Test::HasFailure() ? 0 : 3);
}

TEST(AcceptLoopDeathTest, ReportsAndOutlivesRunningOutOfDescriptors) {
#ifdef BRIVANE_SANITIZED
  GTEST_SKIP() << SANITIZERS_NEED_DESCRIPTORS;
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_out_of_descriptors(), ::testing::ExitedWithCode(0), "");
}

// Runs in a process of its own. A client waits to be accepted while no descriptor is free, so
// the loop's accept fails and the loop pauses; a stop a little into that pause must end the
// loop (whose closing listener resets the waiting client) long before the pause is over.
[[noreturn]] void stop_during_the_pause() {
  FakeUpstream upstream;
  auto proxy = start_proxy(upstream.port());
  Peer client(asio::ip::tcp::socket(test_io(), asio::ip::tcp::v4()));  // its descriptor exists already
  const DescriptorLimit shortage{rlim_t(lowest_free_descriptor())};
  client.connect_to(proxy.port);
  std::this_thread::sleep_for(proxy::LASTING_ERROR_PAUSE / 10);
  const auto stopped = std::chrono::steady_clock::now();
  proxy.stop_tx.send();
  const bool reset = client.receive_to_end().empty();
  const auto took = std::chrono::steady_clock::now() - stopped;
  if (took >= proxy::LASTING_ERROR_PAUSE / 2) {
    std::fprintf(stderr, "the loop ended %lld ms after the stop\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    std::exit(2);
  }
  std::exit(reset && !::testing::Test::HasFailure() ? 0 : 3);
}
#endif

TEST(AcceptLoopDeathTest, AStopEndsThePauseAfterAnAcceptError) {
#ifdef _WIN32
  GTEST_SKIP() << "an accept error cannot be forced under Windows: it has no descriptor limit to lower";
#else
#ifdef BRIVANE_SANITIZED
  GTEST_SKIP() << SANITIZERS_NEED_DESCRIPTORS;
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stop_during_the_pause(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace brivane::test
