#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace brivane::system_proxy {

using Result = std::expected<void, std::string>;

// Points the current user's proxy setting at 127.0.0.1:{local_port}, leaving local and private
// addresses and `bypass_host` direct.
Result enable_system_proxy(std::uint16_t local_port, const std::string& bypass_host);

// Switches the current user's proxy setting off; the server and bypass list stay as written.
Result disable_system_proxy();

// The two operations behind one seam, so that the connection state can be tested with either failing.
struct SystemProxy {
  virtual ~SystemProxy() = default;
  virtual Result enable(std::uint16_t local_port, const std::string& bypass_host) const = 0;
  virtual Result disable() const = 0;
};

// The platform's settings: the functions above.
const SystemProxy& platform_system_proxy();

// What the platform's setting became after a successful change: the local port with the hosts
// left direct, or port 0 when the setting was switched off.
struct ProxySetting {
  std::uint16_t local_port = 0;
  std::vector<std::string> direct_hosts;
};

// Told of every change that platform_system_proxy() makes, on the thread that made it, before
// the change is reported to its caller: for a web view that must take the new setting over at once.
void on_platform_proxy_change(std::function<void(const ProxySetting&)> listener);

// The hosts the setting leaves direct: local and private addresses and `bypass_host`.
std::vector<std::string> direct_hosts(const std::string& bypass_host);

}  // namespace brivane::system_proxy
