// Which way GLib's own proxy resolvers send each address once the setting is on. Nothing is
// contacted: a resolver only names the proxy to use for a URI.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gsettings_home.hpp"
#include "system_proxy/system_proxy.hpp"

namespace {

using brivane::system_proxy::direct_hosts;

struct ResolverUnref {
  void operator()(GProxyResolver* resolver) const { g_object_unref(resolver); }
};

constexpr std::uint16_t local_port = 8123;
const std::string bypass_host = "api.example.com";
const std::vector<std::string> through_relay{"http://127.0.0.1:8123"};
const std::vector<std::string> direct{"direct://"};

struct Destination {
  const char* host;  // as it stands in a URI: IPv6 in brackets
  bool direct;
};

const Destination destinations[] = {
    {"172.17.0.2", true},      {"172.31.255.1", true}, {"[fd00::1]", true},   {"[fe80::1]", true},
    {"10.1.2.3", true},        {"192.168.1.1", true},  {"api.example.com", true},
    {"172.32.0.1", false},     {"172.15.255.1", false}, {"8.8.8.8", false},   {"www.example.org", false},
};

std::vector<std::string> proxies_for(GProxyResolver* resolver, const std::string& uri) {
  GError* error = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, uri.c_str(), nullptr, &error);
  if (proxies == nullptr) {
    std::vector<std::string> failure{std::string("lookup failed: ") + error->message};
    g_error_free(error);
    return failure;
  }
  std::vector<std::string> list(proxies, proxies + g_strv_length(proxies));
  g_strfreev(proxies);
  return list;
}

void expect_each_destination_routed(GProxyResolver* resolver) {
  for (const Destination& destination : destinations) {
    for (const char* scheme : {"http", "https"}) {
      const std::string uri = std::string(scheme) + "://" + destination.host + "/";
      EXPECT_EQ(proxies_for(resolver, uri), destination.direct ? direct : through_relay) << uri;
    }
  }
}

// GNOME's resolver, the one that GIO programs and WebKit's network process use on GNOME, reading
// what enable wrote. Its own process: the settings backend and the default resolver are chosen
// once, at first use.
TEST(GnomeResolverAfterEnable, SendsPrivateRangesAndTheBypassHostDirectAndTheRestToTheRelay) {
  const GSettingsHome home;
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  ASSERT_TRUE(brivane::system_proxy::enable_system_proxy(local_port, bypass_host));

  GProxyResolver* resolver = g_proxy_resolver_get_default();  // not ours
  SCOPED_TRACE(std::string("resolver ") + G_OBJECT_TYPE_NAME(resolver));
  expect_each_destination_routed(resolver);
}

// The web view's own setting (the proxy follower) hands the same list to WebKit, which resolves it
// with GLib's simple resolver.
TEST(WebViewSetting, SimpleResolverReadsTheDirectListAlike) {
  const std::vector<std::string> hosts = direct_hosts(bypass_host);
  std::vector<const char*> texts;
  for (const auto& host : hosts) texts.push_back(host.c_str());
  texts.push_back(nullptr);
  const std::unique_ptr<GProxyResolver, ResolverUnref> resolver(
      g_simple_proxy_resolver_new(nullptr, const_cast<gchar**>(texts.data())));
  for (const char* scheme : {"http", "https"})
    g_simple_proxy_resolver_set_uri_proxy(G_SIMPLE_PROXY_RESOLVER(resolver.get()), scheme, through_relay[0].c_str());
  expect_each_destination_routed(resolver.get());
}

}  // namespace
