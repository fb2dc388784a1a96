#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "system_proxy/system_proxy.hpp"

namespace brivane::test {

struct SettingsCall {
  std::string operation;  // "enable" or "disable"
  std::uint16_t port = 0;
  std::string bypass_host;
  bool operator==(const SettingsCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SettingsCall& call) {
  return out << call.operation << "(" << call.port << ", \"" << call.bypass_host << "\")";
}

inline SettingsCall enabled(std::uint16_t port, std::string bypass_host = "api.example.com") {
  return {"enable", port, std::move(bypass_host)};
}
inline const SettingsCall disabled{"disable", 0, ""};

// System proxy settings that only record what they were asked, fail on request, and hold a call
// inside its write until the test lets it go.
class RecordingSettings final : public system_proxy::SystemProxy {
 public:
  system_proxy::Result enable(std::uint16_t local_port, const std::string& bypass_host) const override {
    return record({"enable", local_port, bypass_host}, enable_error_);
  }
  system_proxy::Result disable() const override { return record(disabled, disable_error_); }

  void fail_enable(std::string text) { enable_error_ = std::move(text); }
  void fail_disable(std::string text) { disable_error_ = std::move(text); }

  // The next call of `operation` ("enable" or "disable") is recorded, then waits for release().
  // Both operations may be held at once.
  void hold(const std::string& operation) {
    std::scoped_lock lock(mutex_);
    armed_.insert(operation);
    released_.erase(operation);
  }
  // True once a held call of `operation` (of either, when empty) has come, within a bound.
  bool wait_until_held(const std::string& operation = "") const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return operation.empty() ? !holding_.empty() : holding_.contains(operation); });
  }
  // Lets the held call of `operation` go, or of both when empty.
  void release(const std::string& operation = "") const {
    std::scoped_lock lock(mutex_);
    for (const char* each : {"enable", "disable"}) {
      if (!operation.empty() && operation != each) continue;
      armed_.erase(each);
      released_.insert(each);
    }
    changed_.notify_all();
  }

  std::vector<SettingsCall> calls() const {
    std::scoped_lock lock(mutex_);
    return calls_;
  }

 private:
  system_proxy::Result record(SettingsCall call, const std::optional<std::string>& error) const {
    std::unique_lock lock(mutex_);
    const std::string operation = call.operation;
    calls_.push_back(std::move(call));
    if (armed_.erase(operation)) {
      holding_.insert(operation);
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_.contains(operation); });
      holding_.erase(operation);
    }
    if (error) return std::unexpected(*error);
    return {};
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::set<std::string> armed_;
  mutable std::set<std::string> holding_;
  mutable std::set<std::string> released_;
  mutable std::vector<SettingsCall> calls_;
  std::optional<std::string> enable_error_;
  std::optional<std::string> disable_error_;
};

}  // namespace brivane::test
