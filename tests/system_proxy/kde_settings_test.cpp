#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "common/os_error.hpp"
#include "gsettings_home.hpp"
#include "system_proxy/kconfig_text.hpp"
#include "system_proxy/system_proxy.hpp"

namespace {

namespace fs = std::filesystem;
using brivane::system_proxy::disable_system_proxy;
using brivane::system_proxy::enable_system_proxy;

std::string outcome(const brivane::system_proxy::Result& result) { return result ? "ok" : result.error(); }

std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

const std::string direct_list =
    "localhost,127.0.0.0/8,::1,fc00::/7,fe80::/10,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16,api.example.com";

// What enable writes into [Proxy Settings] for port 8080 and the bypass host api.example.com.
const std::string ours =
    "httpProxy=http://127.0.0.1 8080\n"
    "httpsProxy=http://127.0.0.1 8080\n"
    "NoProxyFor=" + direct_list + "\n"
    "ReversedException=false\n"
    "ProxyType=1\n";

std::string switched_off(std::string enabled) {
  const auto at = enabled.find("ProxyType=1\n");
  return enabled.replace(at, 12, "ProxyType=0\n");
}

// Each test has a config folder of its own under one GSettings home; GNOME's settings, which
// are written first, stay in the home's own config folder.
class KdeProxySettings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new GSettingsHome;
    g_get_user_config_dir();  // GLib reads it once: the keyfile stays where GSettingsHome put it
  }
  static void TearDownTestSuite() { delete home_; }

  void SetUp() override {
    config_ = home_->root() / testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the machine's session bus hears nothing of a test
    unsetenv("XDG_RUNTIME_DIR");
  }

  fs::path kioslaverc() const { return config_ / "kioslaverc"; }
  std::string gnome_mode() const {
    const std::string keyfile = read(home_->keyfile());
    const auto at = keyfile.find("\nmode=");
    return at == std::string::npos ? "" : keyfile.substr(at + 6, keyfile.find('\n', at + 1) - at - 6);
  }

  static GSettingsHome* home_;
  fs::path config_;
};
GSettingsHome* KdeProxySettings::home_ = nullptr;

struct FileCase {
  const char* name;
  std::string before;
  std::string enabled;  // after disable: the same with ProxyType=0
};

TEST_F(KdeProxySettings, EnableAndDisableKeepEveryOtherGroupAndKey) {
  const FileCase cases[] = {
      {"no file", "", "[Proxy Settings]\n" + ours},
      {"other groups only, the last line unended",
       "[Cache]\nUseCache=true\n\n[Proxy Settings][Sub]\nProxyType=7",
       "[Cache]\nUseCache=true\n\n[Proxy Settings][Sub]\nProxyType=7\n\n[Proxy Settings]\n" + ours},
      {"other keys of the group, comments and blank lines",
       "# by hand\n[Proxy Settings]\nAuthMode=0\nProxy Config Script=\n\n[Cache]\nx = 1\n",
       "# by hand\n[Proxy Settings]\nAuthMode=0\nProxy Config Script=\n" + ours + "\n[Cache]\nx = 1\n"},
      {"an earlier setting of ours, with flags and a translation",
       "[Proxy Settings]\nProxyType = 1\nhttpProxy=http://127.0.0.1 9999\nhttpsProxy[$e]=http://127.0.0.1 9999\n"
       "httpsProxy[de]=kept\nNoProxyFor=localhost\nReversedException=true\n",
       "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 8080\nhttpsProxy=http://127.0.0.1 8080\n"
       "httpsProxy[de]=kept\nNoProxyFor=" + direct_list + "\nReversedException=false\n"},
      {"lines ended by CR LF", "[Proxy Settings]\r\nProxyType=0\r\nAuthMode=0\r\n",
       "[Proxy Settings]\r\nProxyType=1\nAuthMode=0\r\nhttpProxy=http://127.0.0.1 8080\nhttpsProxy=http://127.0.0.1 8080\n"
       "NoProxyFor=" + direct_list + "\nReversedException=false\n"},
      {"the group twice: values in place, new keys at the end of the last",
       "[Proxy Settings]\nProxyType=0\n[Cache]\nx=1\n[Proxy Settings][$i]\nAuthMode=1\n",
       "[Proxy Settings]\nProxyType=1\n[Cache]\nx=1\n[Proxy Settings][$i]\nAuthMode=1\n"
       "httpProxy=http://127.0.0.1 8080\nhttpsProxy=http://127.0.0.1 8080\nNoProxyFor=" + direct_list +
       "\nReversedException=false\n"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kioslaverc());
    if (!c.before.empty()) write(kioslaverc(), c.before);

    ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
    EXPECT_EQ(read(kioslaverc()), c.enabled);
    EXPECT_EQ(gnome_mode(), "'manual'");

    for (int time = 1; time <= 2; ++time) {
      ASSERT_EQ(outcome(disable_system_proxy()), "ok");
      EXPECT_EQ(read(kioslaverc()), switched_off(c.enabled)) << "disable #" << time;
      EXPECT_EQ(gnome_mode(), "'none'");
    }
  }
}

TEST_F(KdeProxySettings, OnlyAKdeSessionGetsTheFile) {
  const struct {
    const char* desktops;  // nullptr: unset
    bool written;
  } cases[] = {{"KDE", true}, {"X-Custom:KDE", true}, {"GNOME", false}, {"ubuntu:GNOME", false},
               {"KDEX", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktops ? c.desktops : "(unset)");
    fs::remove(kioslaverc());
    if (c.desktops) setenv("XDG_CURRENT_DESKTOP", c.desktops, 1);
    else unsetenv("XDG_CURRENT_DESKTOP");
    ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
    EXPECT_EQ(fs::exists(kioslaverc()), c.written);
    ASSERT_EQ(outcome(disable_system_proxy()), "ok");
    EXPECT_EQ(fs::exists(kioslaverc()), c.written);
  }
}

TEST_F(KdeProxySettings, WithoutXdgConfigHomeTheFileIsInHomeDotConfig) {
  const fs::path home = config_ / "home";
  const std::string saved_home = getenv("HOME");
  setenv("HOME", home.c_str(), 1);
  for (const char* config_home : {"", "relative/config"}) {
    SCOPED_TRACE(config_home);
    setenv("XDG_CONFIG_HOME", config_home, 1);
    fs::remove_all(home);
    ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
    EXPECT_EQ(read(home / ".config/kioslaverc"), "[Proxy Settings]\n" + ours);
  }
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(KdeProxySettings, ALinkedFileStaysALinkAndAFileKeepsItsMode) {
  const fs::path target = config_ / "dotfiles/kioslaverc";
  write(target, "[Cache]\nx=1\n");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("dotfiles/kioslaverc", kioslaverc());

  ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
  EXPECT_TRUE(fs::is_symlink(kioslaverc()));
  EXPECT_EQ(read(target), "[Cache]\nx=1\n\n[Proxy Settings]\n" + ours);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  const auto files = std::distance(fs::directory_iterator(config_ / "dotfiles"), fs::directory_iterator());
  EXPECT_EQ(files, 1) << "no temporary file is left";

  fs::remove(kioslaverc());
  const mode_t saved = umask(022);
  ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
  umask(saved);
  EXPECT_EQ(fs::status(kioslaverc()).permissions(), fs::perms(0644)) << "a new file is made as the umask says";
}

TEST_F(KdeProxySettings, AFileThatCannotBeWrittenFailsBothOperations) {
  const struct {
    const char* name;
    void (*arrange)(const fs::path& config);
    int error;
  } cases[] = {
      {"kioslaverc is a folder", [](const fs::path& config) { fs::create_directories(config / "kioslaverc"); },
       EISDIR},
      {"the config folder is a file", [](const fs::path& config) { write(config, "not a folder"); }, ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config_);
    fs::create_directories(config_.parent_path());
    c.arrange(config_);
    const std::string expected = "open settings: " + brivane::os_error_text(c.error);
    EXPECT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), expected);
    EXPECT_EQ(gnome_mode(), "'manual'") << "GNOME's settings are written all the same";
    EXPECT_EQ(outcome(disable_system_proxy()), expected);
    EXPECT_EQ(gnome_mode(), "'none'");
  }
  fs::remove_all(config_);
}

// KDE's own reader, where it is installed, reads back what was meant, escapes included.
TEST_F(KdeProxySettings, KdesOwnReaderAgrees) {
  if (!fs::exists("/usr/bin/kreadconfig5")) GTEST_SKIP() << "kreadconfig5 is not installed";
  const std::string bypass = "odd,host\\name ";
  ASSERT_EQ(outcome(enable_system_proxy(8080, bypass)), "ok");
  const auto kde_reads = [](const char* key) {
    const std::string command = std::string("kreadconfig5 --file kioslaverc --group 'Proxy Settings' --key ") + key;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    if (text.ends_with('\n')) text.pop_back();
    return text;
  };
  EXPECT_EQ(kde_reads("ProxyType"), "1");
  EXPECT_EQ(kde_reads("httpProxy"), "http://127.0.0.1 8080");
  EXPECT_EQ(kde_reads("httpsProxy"), "http://127.0.0.1 8080");
  EXPECT_EQ(kde_reads("ReversedException"), "false");
  EXPECT_EQ(kde_reads("NoProxyFor"), brivane::system_proxy::kconfig_list(brivane::system_proxy::direct_hosts(bypass)));
  ASSERT_EQ(outcome(disable_system_proxy()), "ok");
  EXPECT_EQ(kde_reads("ProxyType"), "0");
}

TEST(KConfigList, EscapesTheSeparatorAndTheEscape) {
  EXPECT_EQ(brivane::system_proxy::kconfig_list({"a", "b,c", "d\\e", ""}), "a,b\\,c,d\\\\e,");
}

}  // namespace
