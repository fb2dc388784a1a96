#include "system_proxy/system_proxy.hpp"

#include <mutex>

namespace brivane::system_proxy {
namespace {

std::mutex listener_mutex;
std::function<void(const ProxySetting&)> change_listener;

void tell_listener(const ProxySetting& setting) {
  std::scoped_lock lock(listener_mutex);
  if (change_listener) change_listener(setting);
}

struct PlatformSystemProxy final : SystemProxy {
  Result enable(std::uint16_t local_port, const std::string& bypass_host) const override {
    Result result = enable_system_proxy(local_port, bypass_host);
    if (result) tell_listener({local_port, direct_hosts(bypass_host)});
    return result;
  }
  // Told only when a setting of ours was switched off: the web view then goes direct with it.
  // When nothing was ours, the web view goes on following the user's own setting.
  Result disable() const override {
    const SwitchOffResult result = switch_off_own_setting();
    if (!result) return std::unexpected(result.error());
    if (*result == SwitchOff::switched_off) tell_listener({});
    return {};
  }
};

}  // namespace

void on_platform_proxy_change(std::function<void(const ProxySetting&)> listener) {
  std::scoped_lock lock(listener_mutex);
  change_listener = std::move(listener);
}

std::vector<std::string> direct_hosts(const std::string& bypass_host) {
  // The private ranges in full: IPv4's three, IPv6's unique-local and link-local ranges.
  std::vector<std::string> hosts{"localhost",  "127.0.0.0/8",   "::1",           "fc00::/7", "fe80::/10",
                                 "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"};
  if (!bypass_host.empty()) hosts.push_back(bypass_host);
  return hosts;
}

Result disable_system_proxy() {
  const SwitchOffResult result = switch_off_own_setting();
  if (!result) return std::unexpected(result.error());
  return {};
}

const SystemProxy& platform_system_proxy() {
  static const PlatformSystemProxy settings;
  return settings;
}

}  // namespace brivane::system_proxy
