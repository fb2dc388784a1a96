// The relay seen from both ends: what the upstream receives and what the client gets back.

#include <gtest/gtest.h>

#include <thread>

#include "proxy/head_collector.hpp"
#include "proxy/tunnel_request.hpp"
#include "relay_fixture.hpp"

namespace brivane::test {
namespace {

using proxy::BAD_GATEWAY;
using proxy::TUNNEL_ESTABLISHED;

const std::string ADDED_LINES = "Proxy-Authorization: Basic " + std::string(AUTH) + "\r\nConnection: close\r\n\r\n";

struct TunnelCase {
  std::string_view client_sends;
  std::string_view target;
};

TEST_F(RelayTest, AsksUpstreamForTheTunnelWithItsOwnFiveLines) {
  const TunnelCase cases[] = {
      {"CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n"
       "Proxy-Authorization: Basic Zm9vOmJhcg==\r\nUser-Agent: test\r\n\r\n",
       "example.com:443"},
      {"connect a.test:8443 HTTP/1.1\r\n\r\n", "a.test:8443"},
      {"Connect [::1]:22 HTTP/1.0\r\n\r\n", "[::1]:22"},
      {"CONNECT b.test:443\r\n\r\n", "b.test:443"},  // no second space: all after the first
      {"CONNECT\r\n\r\n", ""},                       // no space at all: empty target
      {"CONNECT  HTTP/1.1\r\n\r\n", ""},             // the empty piece between two spaces
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client_sends);
    Peer client = connect_client();
    client.send(c.client_sends);
    Peer upstream = upstream_.accept();
    const std::string request = tunnel_request_for(c.target);
    EXPECT_EQ(upstream.receive_exactly(request.size()), request);
    upstream.send("HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_EQ(client.receive_exactly(TUNNEL_ESTABLISHED.size()), TUNNEL_ESTABLISHED);
    // The next bytes upstream are the client's: nothing of its head followed the request.
    client.send("ping");
    EXPECT_EQ(upstream.receive_exactly(4), "ping");
  }
}

TEST_F(RelayTest, EmptyTargetGivesTwoSpacesAndAnEmptyHost) {
  Peer client = connect_client();
  client.send("CONNECT\r\n\r\n");
  const std::string expected = "CONNECT  HTTP/1.1\r\nHost: \r\n";
  EXPECT_EQ(upstream_.accept().receive_exactly(expected.size()), expected);
}

struct ReplyCase {
  std::string_view upstream_replies;  // then the upstream closes when refused
  bool granted;
};

TEST_F(RelayTest, AnswersWithItsOwnWordsWhetherTheTunnelIsGrantedOrNot) {
  const ReplyCase cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", true},
      {"HTTP/1.0 200 Connection established\r\nVia: upstream\r\n\r\n", true},
      {"HTTP/1.1\xc2\xa0" "200 whatever\r\n\r\n", true},  // no-break space is white space too
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", false},
      {"HTTP/1.1 2000 OK\r\n\r\n", false},
      {"HTTP/1.1\r\n\r\n", false},
      {"", false},  // closed before any reply
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upstream_replies);
    Peer client = connect_client();
    client.send("CONNECT example.com:443 HTTP/1.1\r\n\r\n");
    Peer upstream = upstream_.accept();
    upstream.receive_exactly(tunnel_request_for("example.com:443").size());
    upstream.send(c.upstream_replies);
    if (c.granted) {
      EXPECT_EQ(client.receive_exactly(TUNNEL_ESTABLISHED.size()), TUNNEL_ESTABLISHED);
      EXPECT_TRUE(client.stays_quiet(20ms));
    } else {
      upstream.shut_down_sending();
      EXPECT_EQ(client.receive_to_end(), BAD_GATEWAY);
    }
  }
}

TEST_F(RelayTest, PassesTheBytesAfterEitherHeadIntoTheTunnel) {
  Peer client = connect_client();
  client.send("CONNECT example.com:443 HTTP/1.1\r\n\r\nclient hello");
  Peer upstream = upstream_.accept();
  EXPECT_EQ(upstream.receive_exactly(tunnel_request_for("example.com:443").size()),
            tunnel_request_for("example.com:443"));
  EXPECT_TRUE(upstream.stays_quiet(20ms));  // the client's bytes wait for the tunnel
  upstream.send("HTTP/1.1 200 OK\r\n\r\nserver hello");
  EXPECT_EQ(client.receive_exactly(TUNNEL_ESTABLISHED.size() + 12), std::string(TUNNEL_ESTABLISHED) + "server hello");
  EXPECT_EQ(upstream.receive_exactly(12), "client hello");
}

// More than the sockets on the way can hold, from a sender that runs ahead of a reader that
// starts late: the relay must wait for room to write, and lose or reorder nothing meanwhile.
TEST_F(RelayTest, CopiesBothWaysOnceTheTunnelStands) {
  auto [client, upstream] = open_tunnel();
  std::string large(32 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
  std::thread sender([&client, &large] { client.send(large); });
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(upstream.receive_exactly(large.size()) == large);
  sender.join();
  upstream.send("reply");
  EXPECT_EQ(client.receive_exactly(5), "reply");
}

struct PlainCase {
  std::string_view client_sends;
  bool then_ends_sending;
  std::string upstream_receives;
};

TEST_F(RelayTest, RewritesThePlainHeadLineByLine) {
  const PlainCase cases[] = {
      {"GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\nProxy-Connection: keep-alive\r\n"
       "Connection: keep-alive\r\nAccept: */*\r\n\r\n",
       false, "GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\nAccept: */*\r\n" + ADDED_LINES},
      {"GET http://a.test/ HTTP/1.1\r\nPROXY-AUTHORIZATION: Basic Zm9v\r\nConnection:close\r\n"
       "Connection : stays\r\nX-Connection: a\r\nConnections: b\r\n\r\n",
       false, "GET http://a.test/ HTTP/1.1\r\nConnection : stays\r\nX-Connection: a\r\nConnections: b\r\n" + ADDED_LINES},
      {"CONNECTX a.test:443 HTTP/1.1\r\n\r\n", false, "CONNECTX a.test:443 HTTP/1.1\r\n" + ADDED_LINES},
      {"CONNECT\ta.test:443 HTTP/1.1\r\n\r\n", false, "CONNECT\ta.test:443 HTTP/1.1\r\n" + ADDED_LINES},
      {"GET http://a.test/\xff HTTP/1.1\r\n\r\n", false, "GET http://a.test/\xef\xbf\xbd HTTP/1.1\r\n" + ADDED_LINES},
      {"POST http://a.test/ HTTP/1.1\r\nContent-Length: 4\r\n\r\nbody", false,
       "POST http://a.test/ HTTP/1.1\r\nContent-Length: 4\r\n" + ADDED_LINES + "body"},
      {"GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n", true,
       "GET http://a.test/ HTTP/1.1\r\nHost: a.test\r\n" + ADDED_LINES},
      {"GET http://a.test/ HTTP/1.1\nHost: a.test\n\n", true,  // LF alone: one line, head ends with the input
       "GET http://a.test/ HTTP/1.1\nHost: a.test\n\n\r\n" + ADDED_LINES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client_sends);
    Peer client = connect_client();
    client.send(c.client_sends);
    if (c.then_ends_sending) {
      EXPECT_TRUE(upstream_.accepts_nothing_within(50ms));  // the head is not complete yet
      client.shut_down_sending();
    }
    Peer upstream = upstream_.accept();
    EXPECT_EQ(upstream.receive_exactly(c.upstream_receives.size()), c.upstream_receives);
    if (!c.then_ends_sending) {
      client.send("later");  // a body that comes later flows through the copy unchanged
      EXPECT_EQ(upstream.receive_exactly(5), "later");
    }
    upstream.send("HTTP/1.1 204 No Content\r\n\r\n");
    upstream.shut_down_sending();
    EXPECT_EQ(client.receive_to_end(), "HTTP/1.1 204 No Content\r\n\r\n");
  }
}

TEST_F(RelayTest, AcceptsAHeadOfExactlyTheLimitAndClosesOneBeyondIt) {
  const std::string start = "GET http://a.test/ HTTP/1.1\r\nX-Fill: ";
  const std::string fill(proxy::MAX_HEAD_BYTES - start.size() - 4, 'f');
  const std::string at_limit = start + fill + "\r\n\r\n";
  ASSERT_EQ(at_limit.size(), proxy::MAX_HEAD_BYTES);
  {
    Peer client = connect_client();
    client.send(at_limit);
    const std::string expected = start + fill + "\r\n" + ADDED_LINES;
    EXPECT_EQ(upstream_.accept().receive_exactly(expected.size()), expected);
  }
  Peer client = connect_client();
  client.send(start + fill + "ff\r\n\r");  // one byte more and no mark
  EXPECT_EQ(client.receive_to_end(), "");
  EXPECT_TRUE(upstream_.accepts_nothing_within(50ms));
}

TEST_F(RelayTest, ClosesAClientThatLeavesBeforeItsFirstByte) {
  Peer client = connect_client();
  client.shut_down_sending();
  EXPECT_EQ(client.receive_to_end(), "");
  EXPECT_TRUE(upstream_.accepts_nothing_within(50ms));
}

TEST_F(RelayTest, LooksUpAHostNameAndTriesEachAddress) {
  // "localhost" may give ::1 first, where the fake upstream does not listen.
  auto proxy = start_proxy(upstream_.port(), "localhost");
  Peer client = Peer::connect(proxy.port);
  client.send("CONNECT example.com:443 HTTP/1.1\r\n\r\n");
  const std::string request = tunnel_request_for("example.com:443");
  EXPECT_EQ(upstream_.accept().receive_exactly(request.size()), request);
}

TEST(Relay, ClosesTheClientWithoutAWordWhenTheUpstreamIsDown) {
  auto proxy = start_proxy(closed_port());
  for (const std::string_view head : {"CONNECT example.com:443 HTTP/1.1\r\n\r\n", "GET http://a.test/ HTTP/1.1\r\n\r\n"}) {
    SCOPED_TRACE(head);
    Peer client = Peer::connect(proxy.port);
    client.send(head);
    EXPECT_EQ(client.receive_to_end(), "");
  }
}

}  // namespace
}  // namespace brivane::test
