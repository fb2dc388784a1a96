/*
 * Drives enable_system_proxy, disable_system_proxy and the platform seam against GSettings'
 * keyfile backend, and checks the results by parsing the keyfile directly through StoredSettings
 * rather than through GSettings. One GSettingsHome is made per suite before any GSettings use and
 * shared by every test, so the keyfile carries state from one test to the next. The keyfile holds
 * GVariant text, so each raw value is parsed with the type the test expects. set_text and
 * set_number stand in for the user or another program: they write through GSettings and sync
 * before disable reads the values back.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gsettings_home.hpp"
#include "system_proxy/system_proxy.hpp"

namespace {

using brivane::system_proxy::disable_system_proxy;
using brivane::system_proxy::enable_system_proxy;

// Deleters that let unique_ptr release GLib's reference-counted key files and variants.
struct KeyFileUnref {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// "ok", or the error text, so that a failure shows what went wrong.
std::string outcome(const brivane::system_proxy::Result& result) { return result ? "ok" : result.error(); }

// What the keyfile backend stored, read from its file rather than through GSettings.
class StoredSettings {
 public:
  // A missing or unreadable file leaves loaded_ false and the key file empty, so every getter
  // below then returns nullopt.
  explicit StoredSettings(const std::filesystem::path& path) : file_(g_key_file_new()) {
    loaded_ = g_key_file_load_from_file(file_.get(), path.c_str(), G_KEY_FILE_NONE, nullptr);
  }

  bool loaded() const { return loaded_; }

  std::optional<std::string> text(const char* group, const char* key) const {
    VariantPtr value = read(group, key, G_VARIANT_TYPE_STRING);
    if (!value) return std::nullopt;
    // The returned pointer belongs to the variant, so it is copied into the std::string before
    // value is released.
    return g_variant_get_string(value.get(), nullptr);
  }

  std::optional<int> number(const char* group, const char* key) const {
    VariantPtr value = read(group, key, G_VARIANT_TYPE_INT32);
    if (!value) return std::nullopt;
    return g_variant_get_int32(value.get());
  }

  std::optional<std::vector<std::string>> texts(const char* group, const char* key) const {
    VariantPtr value = read(group, key, G_VARIANT_TYPE_STRING_ARRAY);
    if (!value) return std::nullopt;
    std::vector<std::string> items;
    gsize count = 0;
    // The returned array points into the variant's own strings, so only the array itself is freed,
    // and the items are copied before value goes.
    const gchar** strings = g_variant_get_strv(value.get(), &count);
    items.assign(strings, strings + count);
    g_free(strings);
    return items;
  }

 private:
  // Gives null when the group or key is absent, or when the stored text does not parse as `type`;
  // for example the text 'manual' parses as a string but not as an int32.
  VariantPtr read(const char* group, const char* key, const GVariantType* type) const {
    gchar* raw = g_key_file_get_value(file_.get(), group, key, nullptr);
    if (raw == nullptr) return nullptr;
    VariantPtr value(g_variant_parse(type, raw, nullptr, nullptr, nullptr));
    g_free(raw);
    return value;
  }

  std::unique_ptr<GKeyFile, KeyFileUnref> file_;
  bool loaded_ = false;
};

class GnomeProxySettings : public testing::Test {
 protected:
  // Made once for the whole suite so that it exists before GSettings is first used; every test
  // then shares its keyfile.
  static void SetUpTestSuite() { home_ = new GSettingsHome; }
  static void TearDownTestSuite() { delete home_; }

  // Loads the file afresh at each call, so every check sees what was written most recently.
  StoredSettings stored() const { return StoredSettings(home_->keyfile()); }

  static GSettingsHome* home_;
};
GSettingsHome* GnomeProxySettings::home_ = nullptr;

// The entries that enable lists ahead of the bypass host in ignore-hosts, in this order:
// localhost, loopback, IPv6 unique-local and link-local, then the three private IPv4 ranges.
const std::vector<std::string> local_hosts{"localhost",  "127.0.0.0/8",   "::1",           "fc00::/7", "fe80::/10",
                                           "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"};

struct BypassCase {
  const char* name;
  std::string bypass_host;
  std::vector<std::string> ignore_hosts;
};

// Takes the list by value, so local_hosts itself is left unchanged.
std::vector<std::string> with(std::vector<std::string> hosts, const std::string& extra) {
  hosts.push_back(extra);
  return hosts;
}

TEST_F(GnomeProxySettings, EnablePointsHttpAndHttpsAtTheLocalPortAndListsTheBypassHost) {
  // The empty host adds no entry at all; non-ASCII hosts, including one outside the Basic
  // Multilingual Plane, are stored exactly as given.
  const BypassCase cases[] = {
      {"plain host", "api.example.com", with(local_hosts, "api.example.com")},
      {"empty host is left out", "", local_hosts},
      {"non-ASCII host stays unchanged", "b\u00fccher.example", with(local_hosts, "b\u00fccher.example")},
      {"host above U+FFFF", "\U0001D518.example", with(local_hosts, "\U0001D518.example")},
  };
  std::uint16_t port = 1;
  for (const BypassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives each case its own port, so a value left over from the previous case cannot pass: 1
    // gives 8007, then 64057, then 63183 (456399 wrapped to 16 bits), then 57065.
    port = std::uint16_t(port * 7 + 8000);
    ASSERT_EQ(outcome(enable_system_proxy(port, c.bypass_host)), "ok");

    const StoredSettings settings = stored();
    ASSERT_TRUE(settings.loaded());
    for (const char* group : {"system/proxy/http", "system/proxy/https"}) {
      EXPECT_EQ(settings.text(group, "host"), "127.0.0.1") << group;
      EXPECT_EQ(settings.number(group, "port"), port) << group;
    }
    // The list order matters: the local ranges come first, then the bypass host.
    EXPECT_EQ(settings.texts("system/proxy", "ignore-hosts"), c.ignore_hosts);
    EXPECT_EQ(settings.text("system/proxy", "mode"), "manual");
  }
}

TEST_F(GnomeProxySettings, DisableSetsModeNoneAndKeepsServersAndList) {
  ASSERT_EQ(outcome(enable_system_proxy(65535, "api.example.com")), "ok");
  // Runs twice, because a second disable finds mode none already and must still succeed and change
  // nothing.
  for (int time = 1; time <= 2; ++time) {
    SCOPED_TRACE(time);
    ASSERT_EQ(outcome(disable_system_proxy()), "ok");
    const StoredSettings settings = stored();
    EXPECT_EQ(settings.text("system/proxy", "mode"), "none");
    EXPECT_EQ(settings.text("system/proxy/https", "host"), "127.0.0.1");
    // 65535, the highest port, survives the round trip, and disable keeps it.
    EXPECT_EQ(settings.number("system/proxy/http", "port"), 65535);
    EXPECT_EQ(settings.texts("system/proxy", "ignore-hosts"), with(local_hosts, "api.example.com"));
  }
}

TEST_F(GnomeProxySettings, PlatformSeamCallsTheSameOperations) {
  // The seam's enable and disable are checked to reach the same keyfile as the free functions.
  const auto& settings = brivane::system_proxy::platform_system_proxy();
  ASSERT_EQ(outcome(settings.enable(4321, "")), "ok");
  EXPECT_EQ(stored().text("system/proxy", "mode"), "manual");
  EXPECT_EQ(stored().number("system/proxy/http", "port"), 4321);
  ASSERT_EQ(outcome(settings.disable()), "ok");
  EXPECT_EQ(stored().text("system/proxy", "mode"), "none");
}

// A setting made as the user or another program would make it.
void set_text(const char* schema, const char* key, const char* value) {
  // g_settings_sync flushes the pending write to the keyfile before the caller goes on.
  const std::unique_ptr<GSettings, void (*)(gpointer)> settings(g_settings_new(schema), g_object_unref);
  g_settings_set_string(settings.get(), key, value);
  g_settings_sync();
}

void set_number(const char* schema, const char* key, int value) {
  const std::unique_ptr<GSettings, void (*)(gpointer)> settings(g_settings_new(schema), g_object_unref);
  g_settings_set_int(settings.get(), key, value);
  g_settings_sync();
}

TEST_F(GnomeProxySettings, DisableSwitchesOffOnlyASettingOfOurs) {
  const struct {
    const char* name;
    const char* mode;
    const char* http_host;
    bool ours;
  } cases[] = {
      {"manual to another host", "manual", "proxy.example.com", false},
      {"manual to a host that merely starts like ours", "manual", "127.0.0.10", false},
      {"automatic with a PAC address, our old host still written", "auto", "127.0.0.1", false},
      {"none", "none", "127.0.0.1", false},
      {"ours, on a port a killed run left", "manual", "127.0.0.1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A PAC address is set in every case so the test can check that disable leaves it untouched.
    set_text("org.gnome.system.proxy", "autoconfig-url", "http://wpad.example.com/proxy.pac");
    set_text("org.gnome.system.proxy.http", "host", c.http_host);
    set_number("org.gnome.system.proxy.http", "port", 9);
    // Mode is written last, after the host and port it refers to.
    set_text("org.gnome.system.proxy", "mode", c.mode);

    ASSERT_EQ(outcome(disable_system_proxy()), "ok");
    // Flushes any pending write before the file is read back.
    g_settings_sync();
    const StoredSettings settings = stored();
    // A setting that is not ours keeps its mode, whether manual, auto or none.
    EXPECT_EQ(settings.text("system/proxy", "mode"), c.ours ? "none" : c.mode);
    EXPECT_EQ(settings.text("system/proxy/http", "host"), c.http_host);
    EXPECT_EQ(settings.number("system/proxy/http", "port"), 9);
    EXPECT_EQ(settings.text("system/proxy", "autoconfig-url"), "http://wpad.example.com/proxy.pac");
  }
}

// Checks which changes reach the callback that on_platform_proxy_change registers.
TEST_F(GnomeProxySettings, ASwitchOffThatFindsNothingOfOursLeavesTheWebViewAlone) {
  std::vector<int> told;  // the local port of each change the web view is told of
  brivane::system_proxy::on_platform_proxy_change(
      [&](const brivane::system_proxy::ProxySetting& setting) { told.push_back(setting.local_port); });
  const auto& settings = brivane::system_proxy::platform_system_proxy();
  // Mode auto is not ours, so the first disable must not notify; the expected list {4321, 0} holds
  // only enable's port and the later disable's 0.
  set_text("org.gnome.system.proxy", "mode", "auto");
  ASSERT_EQ(outcome(settings.disable()), "ok");
  ASSERT_EQ(outcome(settings.enable(4321, "")), "ok");
  ASSERT_EQ(outcome(settings.disable()), "ok");
  // Cleared before `told` goes out of scope, because the callback captures it by reference.
  brivane::system_proxy::on_platform_proxy_change(nullptr);
  EXPECT_EQ(told, (std::vector<int>{4321, 0}));
}

}  // namespace
