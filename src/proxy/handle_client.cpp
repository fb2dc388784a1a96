#include "proxy/handle_client.hpp"

#include "common/utf8.hpp"
#include "proxy/copy_both_ways.hpp"
#include "proxy/plain_request.hpp"
#include "proxy/read_head.hpp"
#include "proxy/request_line.hpp"
#include "proxy/stream_io.hpp"
#include "proxy/tunnel_request.hpp"
#include "proxy/upstream_connection.hpp"

namespace brivane::proxy {
namespace {

using asio::ip::tcp;

asio::awaitable<std::error_code> open_tunnel(tcp::socket& client, tcp::socket& upstream, std::string_view target,
                                             std::string_view client_rest, std::string_view auth) {
  const std::string request = format_connect_request(target, auth);
  if (const auto error = co_await write_all(upstream, asio::buffer(request))) co_return error;
  const auto reply = co_await read_head(upstream);
  if (!reply) co_return reply.error();
  if (!is_tunnel_granted(decode_utf8_lossy(reply->head))) {
    (void)co_await write_all(client, asio::buffer(BAD_GATEWAY));
    co_return std::error_code{};
  }
  if (const auto error = co_await write_all(client, asio::buffer(TUNNEL_ESTABLISHED))) co_return error;
  // Bytes that followed the upstream's reply, and those the client sent with its request,
  // already belong to the tunnel.
  if (!reply->rest.empty())
    if (const auto error = co_await write_all(client, asio::buffer(reply->rest))) co_return error;
  if (!client_rest.empty())
    if (const auto error = co_await write_all(upstream, asio::buffer(client_rest))) co_return error;
  co_return co_await copy_both_ways(client, upstream);
}

asio::awaitable<std::error_code> forward_plain(tcp::socket& client, tcp::socket& upstream, std::string_view head_text,
                                               std::string_view client_rest, std::string_view auth) {
  const std::string head = rewrite_plain_head(head_text, auth);
  if (const auto error = co_await write_all(upstream, asio::buffer(head))) co_return error;
  if (!client_rest.empty())
    if (const auto error = co_await write_all(upstream, asio::buffer(client_rest))) co_return error;
  co_return co_await copy_both_ways(client, upstream);
}

}  // namespace

asio::awaitable<std::error_code> handle_client(tcp::socket client, std::string host, std::uint16_t port,
                                               std::string auth) {
  prefer_direct_io(client);
  const auto request = co_await read_head(client);
  if (!request) co_return request.error();
  if (request->head.empty()) co_return std::error_code{};  // the client left before its first byte
  const std::string text = decode_utf8_lossy(request->head);
  const std::string_view line = request_line(text);
  auto upstream = co_await connect_upstream(host, port);
  if (!upstream) co_return upstream.error();
  prefer_direct_io(*upstream);
  if (is_connect_method(method_of(line)))
    co_return co_await open_tunnel(client, *upstream, tunnel_target(line), request->rest, auth);
  co_return co_await forward_plain(client, *upstream, text, request->rest, auth);
}

}  // namespace brivane::proxy
