#include "proxy/local_proxy.hpp"

#include <asio/ip/tcp.hpp>

#include "common/os_error.hpp"
#include "proxy/accept_loop.hpp"
#include "proxy/spawn_task.hpp"
#include "shell/runtime.hpp"

namespace brivane::proxy {
namespace {

using asio::ip::tcp;

constexpr int LISTEN_BACKLOG = 128;

// Asio files the system's errors under a category of its own; they read like every other
// operating-system error all the same.
std::string text_of(const std::error_code& error) {
  if (error.category() == asio::error::get_system_category()) return os_error_text(error.value());
  return error_text(error);
}

std::expected<tcp::acceptor, std::error_code> open_loopback_listener() {
  tcp::acceptor listener(shell::runtime());
  const tcp::endpoint any_port_on_loopback(asio::ip::address_v4::loopback(), 0);
  std::error_code error;
  listener.open(any_port_on_loopback.protocol(), error);
  if (!error) listener.bind(any_port_on_loopback, error);
  if (!error) listener.listen(LISTEN_BACKLOG, error);
  if (error) return std::unexpected(error);
  return listener;
}

}  // namespace

std::expected<LocalProxy, std::string> start_local_proxy(std::string host, std::uint16_t port, std::string auth) {
  auto listener = open_loopback_listener();
  if (!listener) return std::unexpected("Could not open a local port: " + text_of(listener.error()));
  std::error_code error;
  const tcp::endpoint local = listener->local_endpoint(error);
  if (error) return std::unexpected(text_of(error));
  auto [stop_tx, stop_rx] = make_stop_channel();
  spawn_task(accept_loop(std::move(*listener), std::move(stop_rx), std::move(host), port, std::move(auth)));
  return LocalProxy{local.port(), std::move(stop_tx)};
}

}  // namespace brivane::proxy
