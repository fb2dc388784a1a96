#pragma once

#include <cstdint>
#include <expected>
#include <string>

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

}  // namespace brivane::system_proxy
