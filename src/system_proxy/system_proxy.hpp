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

// Switches the current user's proxy setting off when it is Brivane's own: one that points at a
// relay on 127.0.0.1, this run's or one left by a run that was killed. A setting that points
// elsewhere, or nowhere, is left exactly as it was; that is no failure. The server and bypass list
// stay as written.
Result disable_system_proxy();

// What a switch-off found.
enum class SwitchOff { switched_off, nothing_ours };
using SwitchOffResult = std::expected<SwitchOff, std::string>;

// disable_system_proxy, telling whether anything was Brivane's.
SwitchOffResult switch_off_own_setting();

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
