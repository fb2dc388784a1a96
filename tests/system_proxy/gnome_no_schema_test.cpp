/*
 * Checks both proxy operations when GSettings cannot find GNOME's proxy schema. XDG_DATA_DIRS
 * points at a folder that does not exist, and GSETTINGS_SCHEMA_DIR is removed, before GSettings is
 * first used in the process. Enable and disable must then each return the same error text. In a
 * KDE session, disable still turns off a leftover kioslaverc setting, while enable leaves no file
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gsettings_home.hpp"
#include "system_proxy/system_proxy.hpp"

namespace {

// Its own executable: the set of installed schemas is read once per process.
TEST(GnomeProxySettingsWithoutSchema, BothOperationsFailAndWriteNothing) {
  const GSettingsHome home;
  // Nothing exists at this path, so no schema can be found under it; this has to happen before the
  // first GSettings call in the process.
  setenv("XDG_DATA_DIRS", (home.root() / "no-schemas").c_str(), 1);
  unsetenv("GSETTINGS_SCHEMA_DIR");

  // Both operations are expected to fail at the same step with the same text, whichever of them
  // runs.
  const std::string expected = "open settings: the GSettings schema org.gnome.system.proxy is not installed";
  const auto enabled = brivane::system_proxy::enable_system_proxy(8080, "api.example.com");
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(), expected);
  const auto disabled = brivane::system_proxy::disable_system_proxy();
  ASSERT_FALSE(disabled);
  EXPECT_EQ(disabled.error(), expected);
  // No keyfile at all shows that the failed lookup stopped every GSettings write.
  EXPECT_FALSE(std::filesystem::exists(home.keyfile()));
}

// Without GNOME's schema nothing is pointed at the proxy, but the switch-off still reaches KDE.
TEST(GnomeProxySettingsWithoutSchema, InAKdeSessionOnlyTheSwitchOffWritesKioslaverc) {
  const GSettingsHome home;
  setenv("XDG_DATA_DIRS", (home.root() / "no-schemas").c_str(), 1);
  unsetenv("GSETTINGS_SCHEMA_DIR");
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  // Removed so that the test does not reach the machine's own session bus.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  const std::filesystem::path kioslaverc = home.root() / "config/kioslaverc";

  const std::string expected = "open settings: the GSettings schema org.gnome.system.proxy is not installed";
  const auto enabled = brivane::system_proxy::enable_system_proxy(8080, "api.example.com");
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(), expected);
  // Enable fails before the KDE file is touched, so no kioslaverc is created.
  EXPECT_FALSE(std::filesystem::exists(kioslaverc));

  std::filesystem::create_directories(kioslaverc.parent_path());
  std::ofstream(kioslaverc) << "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 9\n";  // a killed run's
  const auto disabled = brivane::system_proxy::disable_system_proxy();
  // The call still reports GNOME's failure, even though the KDE switch-off below took effect.
  ASSERT_FALSE(disabled);
  EXPECT_EQ(disabled.error(), expected);
  std::ifstream file(kioslaverc);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only ProxyType changes, from 1 to 0; the leftover httpProxy line stays byte for byte.
  EXPECT_EQ(text, "[Proxy Settings]\nProxyType=0\nhttpProxy=http://127.0.0.1 9\n");
}

}  // namespace
