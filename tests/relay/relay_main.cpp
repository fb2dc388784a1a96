// brivane-relay HOST PORT [USER [PASSWORD]]
// Runs the local proxy on its own: prints the local port on a line of its own, then relays to
// the upstream proxy at HOST:PORT until SIGINT, SIGTERM or the end of standard input.

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/base64.hpp"
#include "proxy/local_proxy.hpp"

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Turns the end of standard input into a SIGTERM, so that one wait sees every way to stop.
void signal_at_end_of_input() {
  std::thread([] {
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    kill(getpid(), SIGTERM);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  const auto port = argc >= 3 && argc <= 5 ? parse_port(argv[2]) : std::nullopt;
  if (!port) {
    std::cerr << "usage: brivane-relay HOST PORT [USER [PASSWORD]]\n";
    return 2;
  }
  const std::string auth = argc >= 4 ? brivane::base64_encode(std::string(argv[3]) + ":" + (argc == 5 ? argv[4] : ""))
                                     : std::string();

  // Blocked before any thread starts, so that every thread inherits the mask and only the
  // wait below takes them.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto proxy = brivane::proxy::start_local_proxy(argv[1], *port, auth);
  if (!proxy) {
    std::cerr << proxy.error() << '\n';
    return 1;
  }
  std::cout << proxy->port << std::endl;

  signal_at_end_of_input();
  int signal = 0;
  sigwait(&signals, &signal);
  proxy->stop_tx.send();
  return 0;
}
