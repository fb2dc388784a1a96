// KDE Plasma's proxy setting: kioslaverc, written with all its other groups and keys kept.

#include "system_proxy/kde_proxy_settings.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "common/os_error.hpp"
#include "system_proxy/kconfig_text.hpp"
#include "system_proxy/kde_lock_file.hpp"
#include "system_proxy/kio_reload_signal.hpp"
#include "system_proxy/text_file.hpp"

namespace brivane::system_proxy {
namespace {

constexpr std::string_view proxy_group = "Proxy Settings";

// KIO's proxy types.
constexpr const char* no_proxy = "0";
constexpr const char* manual_proxy = "1";

// KDE's writers hold the lock for milliseconds; one that stays longer is not waited out.
constexpr auto lock_wait = std::chrono::seconds(2);

constexpr const char* locked_text = "open settings: the KDE proxy setting is locked by the administrator";
constexpr const char* busy_text = "open settings: another program holds kioslaverc.lock";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::unexpected<std::string> os_failure(int error) { return std::unexpected("open settings: " + os_error_text(error)); }

// KDE writes a proxy as "http://host port".
std::string relay_address(std::uint16_t local_port) { return "http://127.0.0.1 " + std::to_string(local_port); }

bool is_port(std::string_view text) {
  const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  return !text.empty() && text.size() <= 5 && std::ranges::all_of(text, is_digit);
}

// Ours, this run's or a killed run's: a manual proxy on loopback, as enable writes it.
bool points_at_own_relay(std::string_view text) {
  const std::string_view prefix = "http://127.0.0.1 ";
  const auto server = entry_in(text, proxy_group, "httpProxy");
  return entry_in(text, proxy_group, "ProxyType") == manual_proxy && server && server->starts_with(prefix) &&
         is_port(std::string_view(*server).substr(prefix.size()));
}

// The system's kioslaverc files, which KDE reads before the user's.
std::vector<std::filesystem::path> system_files() {
  std::string dirs = env("XDG_CONFIG_DIRS");
  if (dirs.empty()) dirs = "/etc/xdg";
  std::vector<std::filesystem::path> files;
  for (std::string_view rest = dirs; !rest.empty();) {
    const auto colon = rest.find(':');
    const std::filesystem::path dir(rest.substr(0, colon));
    if (dir.is_absolute()) files.push_back(dir / "kioslaverc");
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return files;
}

// KDE's writers refuse a key that any of the files lock, the user's own among them.
bool is_locked(std::string_view user_text, const std::vector<KConfigEntry>& entries) {
  std::vector<std::string> keys;
  for (const auto& entry : entries) keys.push_back(entry.key);
  if (locks_any(user_text, proxy_group, keys)) return true;
  for (const auto& file : system_files()) {
    const auto text = read_text_file(file);
    if (text && locks_any(*text, proxy_group, keys)) return true;
  }
  return false;
}

// Sets `entries` under KDE's lock when `wanted` holds for the text read there; true when written.
std::expected<bool, std::string> write_entries(const std::filesystem::path& file,
                                               const std::function<bool(std::string_view)>& wanted,
                                               const std::vector<KConfigEntry>& entries) {
  const auto lock = take_kde_lock(file, lock_wait);
  if (!lock && lock.error() == EWOULDBLOCK) return std::unexpected(busy_text);
  if (!lock) return os_failure(lock.error());
  const auto text = read_text_file(file);
  if (!text) return os_failure(text.error());
  if (!wanted(*text)) return false;
  if (is_locked(*text, entries)) return std::unexpected(locked_text);
  if (const auto replaced = replace_text_file(file, with_entries(*text, proxy_group, entries)); !replaced)
    return os_failure(replaced.error());
  return true;
}

}  // namespace

bool is_kde_session() {
  const std::string desktops = env("XDG_CURRENT_DESKTOP");
  std::string_view rest = desktops;
  for (;;) {
    const auto colon = rest.find(':');
    if (rest.substr(0, colon) == "KDE") return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::filesystem::path kioslaverc_path() {
  std::filesystem::path config = env("XDG_CONFIG_HOME");
  if (!config.is_absolute()) {
    const std::string home = env("HOME");
    config = std::filesystem::path(home.empty() ? g_get_home_dir() : home) / ".config";
  }
  return config / "kioslaverc";
}

Result enable_kde_proxy(std::uint16_t local_port, const std::string& bypass_host) {
  const std::filesystem::path file = link_target(kioslaverc_path());
  std::error_code made;
  std::filesystem::create_directories(file.parent_path(), made);  // the lock goes there first
  if (made) return os_failure(made.value());
  const std::string server = relay_address(local_port);
  // Both schemes go to the one local HTTP proxy. A left-over ReversedException=true would make
  // the direct list the only hosts that use the proxy.
  const auto written = write_entries(file, [](std::string_view) { return true; },
                                     {{"httpProxy", server},
                                      {"httpsProxy", server},
                                      {"NoProxyFor", kconfig_list(direct_hosts(bypass_host))},
                                      {"ReversedException", "false"},
                                      {"ProxyType", manual_proxy}});
  if (!written) return std::unexpected(written.error());
  send_kio_reload_signal();
  return {};
}

SwitchOffResult disable_kde_proxy() {
  const std::filesystem::path file = link_target(kioslaverc_path());
  // A first look without the lock, which needs a folder that may not be there.
  const auto text = read_text_file(file);
  if (!text) return os_failure(text.error());
  if (!points_at_own_relay(*text)) return SwitchOff::nothing_ours;
  const auto written = write_entries(file, points_at_own_relay, {{"ProxyType", no_proxy}});
  if (!written) return std::unexpected(written.error());
  if (!*written) return SwitchOff::nothing_ours;
  send_kio_reload_signal();
  return SwitchOff::switched_off;
}

}  // namespace brivane::system_proxy
