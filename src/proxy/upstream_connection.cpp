#include "proxy/upstream_connection.hpp"

#include <asio/co_spawn.hpp>
#include <asio/connect.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <tuple>

#include "proxy/as_tuple.hpp"
#include "proxy/stream_io.hpp"
#include "runtime/runtime.hpp"

namespace brivane::proxy {
namespace {

using asio::ip::tcp;
using Addresses = std::expected<tcp::resolver::results_type, std::error_code>;

// Runs on a lookup thread and blocks it.
asio::awaitable<Addresses> look_up_blocking(std::string host, std::uint16_t port) {
  tcp::resolver resolver(co_await asio::this_coro::executor);
  std::error_code error;
  // No "address configured" flag: on a machine with loopback alone it would hide every address.
  auto addresses = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
  if (error) co_return std::unexpected(error);
  co_return addresses;
}

asio::awaitable<Addresses> look_up(const std::string& host, std::uint16_t port) {
  co_return co_await asio::co_spawn(runtime::lookup_context(), look_up_blocking(host, port), asio::use_awaitable);
}

}  // namespace

asio::awaitable<std::expected<tcp::socket, std::error_code>> connect_upstream(const std::string& host,
                                                                            std::uint16_t port) {
  tcp::socket upstream(co_await asio::this_coro::executor);
  std::error_code not_literal;
  const auto address = asio::ip::make_address(host, not_literal);
  if (!not_literal) {
    const tcp::endpoint endpoint(address, port);
    std::error_code error;
    upstream.open(endpoint.protocol(), error);
    if (error) co_return std::unexpected(error);
    // Set before the connect, which then needs no mode change of its own.
    prefer_direct_io(upstream);
    std::tie(error) = co_await upstream.async_connect(endpoint, as_tuple);
    if (error) co_return std::unexpected(error);
    co_return upstream;
  }
  const auto addresses = co_await look_up(host, port);
  if (!addresses) co_return std::unexpected(addresses.error());
  // An empty list fails with "not found". Each address gets a socket of its own, so the mode
  // is set on the one that connected.
  const auto [error, endpoint] = co_await asio::async_connect(upstream, *addresses, as_tuple);
  if (error) co_return std::unexpected(error);
  prefer_direct_io(upstream);
  co_return upstream;
}

}  // namespace brivane::proxy
