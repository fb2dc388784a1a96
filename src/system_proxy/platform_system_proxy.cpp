#include "system_proxy/system_proxy.hpp"

namespace brivane::system_proxy {
namespace {

struct PlatformSystemProxy final : SystemProxy {
  Result enable(std::uint16_t local_port, const std::string& bypass_host) const override {
    return enable_system_proxy(local_port, bypass_host);
  }
  Result disable() const override { return disable_system_proxy(); }
};

}  // namespace

const SystemProxy& platform_system_proxy() {
  static const PlatformSystemProxy settings;
  return settings;
}

}  // namespace brivane::system_proxy
