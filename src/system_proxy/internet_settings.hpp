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
  decltype(&RegQueryValueExW) query_value;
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

// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings with `access`; never created.
// KEY_WRITE to switch on; the switch-off reads the setting first and adds KEY_QUERY_VALUE.
std::expected<SettingsKey, std::error_code> open_internet_settings(const SettingsCalls& calls,
                                                                   REGSAM access = KEY_WRITE);

// Ours, this run's or a killed run's: ProxyEnable 1 with ProxyServer at "127.0.0.1:". A value
// that is missing or of another type is not ours; other read failures are errors.
std::expected<bool, std::error_code> points_at_own_relay(const SettingsKey& key);

Step set_raw_value(const SettingsKey& key, const wchar_t* name, DWORD type, std::span<const BYTE> data);

// REG_SZ: UTF-16LE with one zero unit at the end, counted in the byte count.
Step set_string_value(const SettingsKey& key, const wchar_t* name, const std::string& text);

// ProxyEnable as REG_DWORD.
Step set_proxy_enable(const SettingsKey& key, std::uint32_t value);

// Tells WinINet that the settings changed, then to reload them; failures do not matter.
void refresh_wininet(const SettingsCalls& calls);

Result enable_system_proxy(std::uint16_t local_port, const std::string& bypass_host,
                           const SettingsCalls& calls);
// disable_system_proxy: ProxyEnable 0 and WinINet told, when the setting is ours; otherwise
// nothing is written and WinINet is not told, since nothing changed.
SwitchOffResult switch_off_own_setting(const SettingsCalls& calls);

}  // namespace brivane::system_proxy
