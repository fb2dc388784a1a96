#include "shell/gtk/proxy_follower.hpp"

#include <memory>

namespace brivane::shell::gtk {
namespace {

constexpr const char* proxy_schema = "org.gnome.system.proxy";

GObjectPtr<GSettings> settings_if_installed(const char* schema_id) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schema_id, TRUE) : nullptr;
  if (!schema) return nullptr;
  g_settings_schema_unref(schema);
  return take_ref(g_settings_new(schema_id));
}

std::string read_string(GSettings* settings, const char* key) {
  GCharPtr value(g_settings_get_string(settings, key));
  return value.get();
}

struct StrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvFree>;

struct ProxySettingsFree {
  void operator()(WebKitNetworkProxySettings* settings) const { webkit_network_proxy_settings_free(settings); }
};
using ProxySettingsPtr = std::unique_ptr<WebKitNetworkProxySettings, ProxySettingsFree>;

// "http://host:port" for one scheme's manual proxy, or nothing when that proxy is not set.
std::string proxy_uri(GSettings* scheme_settings) {
  const std::string host = read_string(scheme_settings, "host");
  const int port = g_settings_get_int(scheme_settings, "port");
  if (host.empty() || port <= 0) return {};
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace

ProxyFollower::ProxyFollower(WebKitWebContext* context)
    : data_manager_(webkit_web_context_get_website_data_manager(context)),
      proxy_(settings_if_installed(proxy_schema)) {
  if (!proxy_) return;
  http_ = take_ref(g_settings_get_child(proxy_.get(), "http"));
  https_ = take_ref(g_settings_get_child(proxy_.get(), "https"));
  for (GSettings* settings : {proxy_.get(), http_.get(), https_.get()})
    g_signal_connect(settings, "changed", G_CALLBACK(on_changed), this);
  // Until the first change WebKit follows the system setting itself.
  applied_ = "default";
}

ProxyFollower::~ProxyFollower() {
  for (GSettings* settings : {proxy_.get(), http_.get(), https_.get()})
    if (settings) g_signal_handlers_disconnect_by_data(settings, this);
}

void ProxyFollower::on_changed(GSettings*, const char*, gpointer self) {
  static_cast<ProxyFollower*>(self)->follow();
}

void ProxyFollower::follow() {
  const std::string mode = read_string(proxy_.get(), "mode");
  if (mode != "manual") {
    // "none" means direct; anything else (automatic configuration) is left to WebKit's own resolver.
    const bool direct = mode == "none";
    if (applied_ == mode) return;
    applied_ = mode;
    webkit_website_data_manager_set_network_proxy_settings(
        data_manager_, direct ? WEBKIT_NETWORK_PROXY_MODE_NO_PROXY : WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    return;
  }
  StrvPtr ignore_hosts(g_settings_get_strv(proxy_.get(), "ignore-hosts"));
  const std::string http = proxy_uri(http_.get()), https = proxy_uri(https_.get());
  std::string description = "manual " + http + " " + https;
  for (gchar** host = ignore_hosts.get(); *host; ++host) description += std::string(" ") + *host;
  if (applied_ == description) return;
  applied_ = std::move(description);

  ProxySettingsPtr settings(webkit_network_proxy_settings_new(nullptr, ignore_hosts.get()));
  if (!http.empty()) webkit_network_proxy_settings_add_proxy_for_scheme(settings.get(), "http", http.c_str());
  if (!https.empty()) webkit_network_proxy_settings_add_proxy_for_scheme(settings.get(), "https", https.c_str());
  webkit_website_data_manager_set_network_proxy_settings(data_manager_, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings.get());
}

}  // namespace brivane::shell::gtk
