#pragma once

// The Windows side of the proxy settings: the current user's Internet Settings key, written value
// by value, then WinINet told to reload. Declared here so that tests can reach each step.

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>

#include "system_proxy/system_proxy.hpp"

namespace brivane::system_proxy {

// The registry and WinINet functions that the steps call. The real ones by default; tests pass
// their own, because a real RegSetValueExW cannot be made to fail once the key is open.
struct SettingsCalls {
  decltype(&RegOpenKeyExW) open_key;
  decltype(&RegSetValueExW) set_value;
  decltype(&RegCloseKey) close_key;
  decltype(&InternetSetOptionW) set_internet_option;
};

const SettingsCalls& real_settings_calls();

// RegCloseKey unless `key` is a predefined root, which is never closed; the result is not looked at.
void close_key(HKEY key, const SettingsCalls& calls);

// An open key, closed with close_key when it goes.
class SettingsKey {
 public:
  SettingsKey(HKEY handle, const SettingsCalls& calls) : handle_(handle), calls_(&calls) {}
  SettingsKey(SettingsKey&& other) noexcept;
  SettingsKey& operator=(SettingsKey&&) = delete;
  ~SettingsKey();

  HKEY handle() const { return handle_; }
  const SettingsCalls& calls() const { return *calls_; }

 private:
  HKEY handle_;
  const SettingsCalls* calls_;
};

// A failed step carries the Windows error code that the registry function returned.
using Step = std::expected<void, std::error_code>;

// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings with KEY_WRITE; never created.
std::expected<SettingsKey, std::error_code> open_internet_settings(const SettingsCalls& calls);

Step set_raw_value(const SettingsKey& key, const wchar_t* name, DWORD type, std::span<const BYTE> data);

// REG_SZ: UTF-16LE with one zero unit at the end, counted in the byte count.
Step set_string_value(const SettingsKey& key, const wchar_t* name, const std::string& text);

// ProxyEnable as REG_DWORD.
Step set_proxy_enable(const SettingsKey& key, std::uint32_t value);

// Tells WinINet that the settings changed, then to reload them; failures do not matter.
void refresh_wininet(const SettingsCalls& calls);

Result enable_system_proxy(std::uint16_t local_port, const std::string& bypass_host,
                           const SettingsCalls& calls);
Result disable_system_proxy(const SettingsCalls& calls);

}  // namespace brivane::system_proxy
