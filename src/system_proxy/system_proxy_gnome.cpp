// GNOME proxy settings through GSettings, which WebKitGTK and most Linux programs follow.

#include <gio/gio.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "system_proxy/gnome_proxy_settings.hpp"
#include "system_proxy/gobject_ptr.hpp"

namespace brivane::system_proxy {
namespace {

struct SchemaUnref {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

using Settings = std::expected<GObjectPtr<GSettings>, std::string>;

SchemaPtr lookup_schema(const std::string& id) {
  GSettingsSchemaSource* source =
      g_settings_schema_source_get_default();  // not ours; null without any schema
  if (source == nullptr) return nullptr;
  return SchemaPtr(g_settings_schema_source_lookup(source, id.c_str(), TRUE));
}

// GSettings aborts the process on an unknown schema, a schema without a path or an unknown key,
// so all three are checked before anything is opened.
Settings open_settings(const std::string& id, std::initializer_list<const char*> keys) {
  const SchemaPtr schema = lookup_schema(id);
  if (!schema || g_settings_schema_get_path(schema.get()) == nullptr)
    return std::unexpected("open settings: the GSettings schema " + id + " is not installed");
  for (const char* key : keys) {
    if (!g_settings_schema_has_key(schema.get(), key))
      return std::unexpected("open settings: the GSettings schema " + id + " has no key " + key);
  }
  return GObjectPtr<GSettings>(g_settings_new_full(schema.get(), nullptr, nullptr));
}

Settings open_proxy_settings() { return open_settings("org.gnome.system.proxy", {"mode", "ignore-hosts"}); }

Settings open_server_settings(const char* scheme) {
  return open_settings(std::string("org.gnome.system.proxy.") + scheme, {"host", "port"});
}

// A key that the administrator locked (a dconf lock) refuses every write. Enable looks at each key
// it writes before it writes the first, so that a locked setting is reported and left unchanged.
Result check_writable(GSettings* settings, const std::string& group, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!g_settings_is_writable(settings, key))
      return std::unexpected("open settings: the GNOME proxy setting " + group + key +
                             " is locked by the administrator");
  }
  return {};
}

Result check_enable_writable(GSettings* proxy, GSettings* http, GSettings* https) {
  if (Result keys = check_writable(proxy, "", {"mode", "ignore-hosts"}); !keys) return keys;
  if (Result keys = check_writable(http, "http ", {"host", "port"}); !keys) return keys;
  return check_writable(https, "https ", {"host", "port"});
}

Result written(bool accepted, const char* key) {
  if (!accepted) return std::unexpected(std::string("the proxy setting ") + key + " is not writable");
  return {};
}

Result point_server_at(GSettings* server, std::uint16_t local_port) {
  if (Result host = written(g_settings_set_string(server, "host", "127.0.0.1"), "host"); !host) return host;
  return written(g_settings_set_int(server, "port", local_port), "port");
}

// Writing ignore-hosts replaces the default list, loopback included, so loopback is listed here.
Result set_ignore_hosts(GSettings* proxy, const std::string& bypass_host) {
  const std::vector<std::string> hosts = direct_hosts(bypass_host);
  std::vector<const char*> texts;
  for (const auto& host : hosts) texts.push_back(host.c_str());
  texts.push_back(nullptr);
  return written(g_settings_set_strv(proxy, "ignore-hosts", texts.data()), "ignore-hosts");
}

Result set_mode(GSettings* proxy, const char* mode) {
  Result result = written(g_settings_set_string(proxy, "mode", mode), "mode");
  g_settings_sync();
  return result;
}

std::string text_of(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string text = value;
  g_free(value);
  return text;
}

// Ours, this run's or a killed run's: a manual proxy on loopback, where only our relay listens.
bool points_at_own_relay(GSettings* proxy, GSettings* http) {
  return text_of(proxy, "mode") == "manual" && text_of(http, "host") == "127.0.0.1";
}

}  // namespace

Result enable_gnome_proxy(std::uint16_t local_port, const std::string& bypass_host) {
  Settings proxy = open_proxy_settings();
  if (!proxy) return std::unexpected(proxy.error());
  Settings http = open_server_settings("http");
  if (!http) return std::unexpected(http.error());
  Settings https = open_server_settings("https");
  if (!https) return std::unexpected(https.error());
  if (Result open = check_enable_writable(proxy->get(), http->get(), https->get()); !open) return open;

  // The mode goes last, so that nobody follows a manual proxy whose server is not written yet.
  if (Result step = point_server_at(http->get(), local_port); !step) return step;
  if (Result step = point_server_at(https->get(), local_port); !step) return step;
  if (Result step = set_ignore_hosts(proxy->get(), bypass_host); !step) return step;
  return set_mode(proxy->get(), "manual");
}

SwitchOffResult disable_gnome_proxy() {
  Settings proxy = open_proxy_settings();
  if (!proxy) return std::unexpected(proxy.error());
  Settings http = open_server_settings("http");
  if (!http) return std::unexpected(http.error());
  if (!points_at_own_relay(proxy->get(), http->get())) return SwitchOff::nothing_ours;
  if (Result off = set_mode(proxy->get(), "none"); !off) return std::unexpected(off.error());
  return SwitchOff::switched_off;
}

}  // namespace brivane::system_proxy
