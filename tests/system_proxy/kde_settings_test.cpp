/*
 * Tests the KDE side of the system proxy, where enable and disable edit the [Proxy Settings] group
 * of kioslaverc as text and keep every other byte. Results are checked against exact file text
 * and, where kreadconfig5 and kwriteconfig5 are installed, against KDE's own reader and writer.
 * All tests share one GSettingsHome made in SetUpTestSuite, so GNOME's keyfile stays in one place.
 * SetUp points XDG_CONFIG_HOME at a folder named after the current test and XDG_CONFIG_DIRS at two
 * folders inside it. The cases cover file shapes, which desktops get the file, links and modes,
 * unwritable files, administrator locks, KDE's lock file and a kwriteconfig5 running alongside.
 * outcome_as_user runs an operation as an unprivileged user when the test runs as root.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/os_error.hpp"
#include "gsettings_home.hpp"
#include "system_proxy/kconfig_text.hpp"
#include "system_proxy/kde_proxy_settings.hpp"
#include "system_proxy/system_proxy.hpp"

namespace {

namespace fs = std::filesystem;
using brivane::system_proxy::disable_system_proxy;
using brivane::system_proxy::enable_system_proxy;

// Gives "ok" or the error text, so a failed assertion prints the reason.
std::string outcome(const brivane::system_proxy::Result& result) { return result ? "ok" : result.error(); }

std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Creates any missing parent folders before writing, replacing whatever file is there.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The bypass list as the file stores it: the local ranges joined by commas, then the bypass host.
const std::string direct_list =
    "localhost,127.0.0.0/8,::1,fc00::/7,fe80::/10,10.0.0.0/8,172.16.0.0/12,192.168.0.0/16,api.example.com";

// What enable writes into [Proxy Settings] for port 8080 and the bypass host api.example.com.
const std::string ours =
    "httpProxy=http://127.0.0.1 8080\n"
    "httpsProxy=http://127.0.0.1 8080\n"
    "NoProxyFor=" + direct_list + "\n"
    "ReversedException=false\n"
    "ProxyType=1\n";

// The same entries without ProxyType, for a file whose ProxyType is set in place.
const std::string ours_but_type =
    "httpProxy=http://127.0.0.1 8080\n"
    "httpsProxy=http://127.0.0.1 8080\n"
    "NoProxyFor=" + direct_list + "\n"
    "ReversedException=false\n";

// Checks both tools, since tests that use KDE's reader also use its writer.
bool kde_tools_installed() { return fs::exists("/usr/bin/kreadconfig5") && fs::exists("/usr/bin/kwriteconfig5"); }

// What `command` prints, without its last line end.
std::string output_of(const std::string& command) {
  // pclose is the deleter; if popen fails the pointer is null and the loop reads nothing.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
  // Drops only the final newline, so a value that spans several lines keeps its inner line ends.
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

// What KDE's own reader reads from kioslaverc, with the test's environment.
std::string kde_reads(const char* key) {
  // The key goes inside single quotes on the shell line, so keys passed here must not contain one.
  return output_of(std::string("kreadconfig5 --file kioslaverc --group 'Proxy Settings' --key '") + key + "' 2>/dev/null");
}

// Runs KDE's own writer on kioslaverc; its exit status.
int kde_writes(const std::string& key, const std::string& value) {
  const std::string command =
      "kwriteconfig5 --file kioslaverc --group 'Proxy Settings' --key '" + key + "' '" + value + "' 2>/dev/null";
  // The exit status is taken out of the wait status that std::system returns.
  return WEXITSTATUS(std::system(command.c_str()));
}

// Expects the text to hold "ProxyType=1\n" and changes only the first one; 12 is that entry's
// length.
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
    // Runs before any SetUp changes XDG_CONFIG_HOME, so the value GLib caches is the home's own
    // config folder.
    g_get_user_config_dir();  // GLib reads it once: the keyfile stays where GSettingsHome put it
  }
  static void TearDownTestSuite() { delete home_; }

  void SetUp() override {
    // Each test gets a folder named after it under the shared home, so one test's files do not
    // reach another; cases within a test still share it.
    config_ = home_->root() / testing::UnitTest::GetInstance()->current_test_info()->name();
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    // The machine's own system files and session bus are never seen by a test.
    setenv("XDG_CONFIG_DIRS", (system_dir(1).string() + ":" + system_dir(2).string()).c_str(), 1);
    // Cleared along with XDG_RUNTIME_DIR so that no session bus can be reached.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
  }

  // The folders xdg-1 and xdg-2 are listed in XDG_CONFIG_DIRS; the locked-setting test puts system
  // files in the second.
  fs::path system_dir(int number) const { return config_ / ("xdg-" + std::to_string(number)); }

  fs::path kioslaverc() const { return config_ / "kioslaverc"; }
  // Returns the raw value of the first mode line, still in GVariant quotes: for a line holding
  // mode='none', the text from six characters past the newline up to the next newline is 'none'
  // with its quotes. Gives an empty string when no mode line exists.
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
  // Each row pairs the file before enable with its exact text after. A key already present is
  // rewritten in place without spaces (ProxyType = 1 becomes ProxyType=1), a [$e]-flagged key
  // takes the plain name, a [de] translation stays, rewritten lines end in LF while untouched
  // lines keep CR LF, and missing keys go at the end of the last [Proxy Settings] group.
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
       "[Proxy Settings]\nProxyType=0\n[Cache]\nx=1\n[Proxy Settings]\nAuthMode=1\n",
       "[Proxy Settings]\nProxyType=1\n[Cache]\nx=1\n[Proxy Settings]\nAuthMode=1\n"
       "httpProxy=http://127.0.0.1 8080\nhttpsProxy=http://127.0.0.1 8080\nNoProxyFor=" + direct_list +
       "\nReversedException=false\n"},
      {"a header left open: its lines stay in the group before it",
       "[Proxy Settings]\nProxyType=0\n[Broken\nAuthMode=0\n\n[Cache]\nx=1\n",
       "[Proxy Settings]\nProxyType=1\n[Broken\nAuthMode=0\n" + ours_but_type + "\n[Cache]\nx=1\n"},
      {"a header of our group left open: its lines are another group's",
       "[Cache]\nx=1\n[Proxy Settings\nProxyType=2\n",
       "[Cache]\nx=1\n[Proxy Settings\nProxyType=2\n\n[Proxy Settings]\n" + ours},
      {"text after a header's bracket is ignored", "[Proxy Settings]x\nProxyType=0\n",
       "[Proxy Settings]x\nProxyType=1\n" + ours_but_type},
      {"flags other than a last [$i] make another group", "[Proxy Settings][$e]\nProxyType=2\n",
       "[Proxy Settings][$e]\nProxyType=2\n\n[Proxy Settings]\n" + ours},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from no file, or from exactly its `before` text.
    fs::remove(kioslaverc());
    if (!c.before.empty()) write(kioslaverc(), c.before);

    ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
    EXPECT_EQ(read(kioslaverc()), c.enabled);
    // GNOME's keyfile is written in a KDE session too.
    EXPECT_EQ(gnome_mode(), "'manual'");
    if (kde_tools_installed()) {
      EXPECT_EQ(kde_reads("ProxyType"), "1");
      EXPECT_EQ(kde_reads("httpProxy"), "http://127.0.0.1 8080");
    }

    // Two disables in a row leave the same text: the second finds ProxyType=0 and does not count
    // it as ours.
    for (int time = 1; time <= 2; ++time) {
      ASSERT_EQ(outcome(disable_system_proxy()), "ok");
      EXPECT_EQ(read(kioslaverc()), switched_off(c.enabled)) << "disable #" << time;
      EXPECT_EQ(gnome_mode(), "'none'");
    }
    if (kde_tools_installed()) {
      EXPECT_EQ(kde_reads("ProxyType"), "0");
    }
  }
}

// XDG_CURRENT_DESKTOP is a colon-separated list, and only an item equal to KDE counts, so KDEX, an
// empty value and an unset variable all get no file.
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
    // Outside KDE neither operation creates the file; in KDE it exists after both.
    EXPECT_EQ(fs::exists(kioslaverc()), c.written);
    ASSERT_EQ(outcome(disable_system_proxy()), "ok");
    EXPECT_EQ(fs::exists(kioslaverc()), c.written);
  }
}

TEST_F(KdeProxySettings, WithoutXdgConfigHomeTheFileIsInHomeDotConfig) {
  const fs::path home = config_ / "home";
  // HOME was set by GSettingsHome, so getenv does not return null here.
  const std::string saved_home = getenv("HOME");
  setenv("HOME", home.c_str(), 1);
  // An empty or relative XDG_CONFIG_HOME is not used; the file goes to $HOME/.config instead.
  for (const char* config_home : {"", "relative/config"}) {
    SCOPED_TRACE(config_home);
    setenv("XDG_CONFIG_HOME", config_home, 1);
    fs::remove_all(home);
    ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
    EXPECT_EQ(read(home / ".config/kioslaverc"), "[Proxy Settings]\n" + ours);
  }
  // Restored so that later tests find the suite's home.
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(KdeProxySettings, ALinkedFileStaysALinkAndAFileKeepsItsMode) {
  const fs::path target = config_ / "dotfiles/kioslaverc";
  write(target, "[Cache]\nx=1\n");
  // Mode 0640, which the rewrite has to keep.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A relative link, resolved from the config folder, so the write has to follow it to dotfiles.
  fs::create_symlink("dotfiles/kioslaverc", kioslaverc());

  ASSERT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
  EXPECT_TRUE(fs::is_symlink(kioslaverc()));
  // The target is written through the link, and the link itself stays a link.
  EXPECT_EQ(read(target), "[Cache]\nx=1\n\n[Proxy Settings]\n" + ours);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  // Only the target is in the folder, so nothing written beside it during the rewrite is left
  // over.
  const auto files = std::distance(fs::directory_iterator(config_ / "dotfiles"), fs::directory_iterator());
  EXPECT_EQ(files, 1) << "no temporary file is left";

  fs::remove(kioslaverc());
  // With umask 022 a new file comes out 0644, that is 0666 with the 022 bits cleared.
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
    // Removes the config folder so that the previous case's file or folder does not remain.
    fs::remove_all(config_);
    fs::create_directories(config_.parent_path());
    c.arrange(config_);
    // The OS error text for the code that the open fails with, after the common prefix.
    const std::string expected = "open settings: " + brivane::os_error_text(c.error);
    EXPECT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), expected);
    // GNOME's part is still written although KDE's failed, and the call reports the KDE error.
    EXPECT_EQ(gnome_mode(), "'manual'") << "GNOME's settings are written all the same";
    EXPECT_EQ(outcome(disable_system_proxy()), expected);
    EXPECT_EQ(gnome_mode(), "'none'");
  }
  fs::remove_all(config_);
}

// KDE's own reader, where it is installed, reads back what was meant, escapes included.
TEST_F(KdeProxySettings, KdesOwnReaderAgrees) {
  if (!kde_tools_installed()) GTEST_SKIP() << "KDE's config tools are not installed";
  // Holds a comma, a backslash and a trailing space, all of which must come through kconfig
  // escaping unchanged.
  const std::string bypass = "odd,host\\name ";
  ASSERT_EQ(outcome(enable_system_proxy(8080, bypass)), "ok");
  EXPECT_EQ(kde_reads("ProxyType"), "1");
  EXPECT_EQ(kde_reads("httpProxy"), "http://127.0.0.1 8080");
  EXPECT_EQ(kde_reads("httpsProxy"), "http://127.0.0.1 8080");
  EXPECT_EQ(kde_reads("ReversedException"), "false");
  // KDE reads back the same list that kconfig_list builds from direct_hosts for this host.
  EXPECT_EQ(kde_reads("NoProxyFor"), brivane::system_proxy::kconfig_list(brivane::system_proxy::direct_hosts(bypass)));
  ASSERT_EQ(outcome(disable_system_proxy()), "ok");
  EXPECT_EQ(kde_reads("ProxyType"), "0");
}

TEST_F(KdeProxySettings, DisableSwitchesOffOnlyASettingOfOurs) {
  const struct {
    const char* name;
    std::string before;  // empty: no file
    bool ours;
  } cases[] = {
      {"no file", "", false},
      {"manual to another host",
       "[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.example.com 3128\nhttpsProxy=http://proxy.example.com 3128\n",
       false},
      {"manual to a host that merely starts like ours", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.10 3128\n",
       false},
      {"automatic with a PAC address, an old relay of ours still written",
       "[Proxy Settings]\nProxyType=2\nProxy Config Script=http://wpad.example.com/proxy.pac\n"
       "httpProxy=http://127.0.0.1 8080\n",
       false},
      {"none", "[Proxy Settings]\nProxyType=0\nhttpProxy=http://127.0.0.1 8080\n", false},
      {"ours, on a port a killed run left", "[Cache]\nx=1\n\n[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 9\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(kioslaverc());
    if (!c.before.empty()) write(kioslaverc(), c.before);
    ASSERT_EQ(outcome(disable_system_proxy()), "ok");
    // With no file, disable must not create one.
    if (c.before.empty()) {
      EXPECT_FALSE(fs::exists(kioslaverc()));
      continue;
    }
    // An ours setting changes only in its ProxyType line; anything else keeps its bytes.
    EXPECT_EQ(read(kioslaverc()), c.ours ? switched_off(c.before) : c.before);
    if (c.ours && kde_tools_installed()) {
      EXPECT_EQ(kde_reads("ProxyType"), "0");
    }
  }
}

// [$i] locks a setting. It may sit on the group header, on a key, or on a bare header in a system
// file that locks every group, and it may be in the user's file or in a system file listed in
// XDG_CONFIG_DIRS.
TEST_F(KdeProxySettings, ALockedSettingFailsEnableAndStaysAsKdeReadsIt) {
  if (!kde_tools_installed()) GTEST_SKIP() << "KDE's config tools are not installed";
  const struct {
    const char* name;
    std::string user_file;
    std::string system_file;  // in the second folder of XDG_CONFIG_DIRS
    const char* locked_key;
  } cases[] = {
      {"the group, in the user's file", "[Proxy Settings][$i]\nProxyType=0\n", "", "ProxyType"},
      {"a key, in the user's file", "[Proxy Settings]\nProxyType=0\nhttpsProxy[$i]=\n", "", "httpsProxy"},
      {"the group, in a system file", "[Proxy Settings]\nProxyType=0\n", "[Proxy Settings][$i]\nProxyType=0\n",
       "ProxyType"},
      {"a key, in a system file", "[Proxy Settings]\nProxyType=0\n", "[Proxy Settings]\nProxyType[$i]=0\n",
       "ProxyType"},
      {"every group, in a system file", "", "[$i]\n[Proxy Settings]\nProxyType=0\n", "ProxyType"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the system folder, so that a lock from the previous case does not carry over.
    fs::remove_all(system_dir(2));
    fs::remove(kioslaverc());
    write(kioslaverc(), c.user_file);
    if (!c.system_file.empty()) write(system_dir(2) / "kioslaverc", c.system_file);

    // Enable refuses before writing anything, and reports the lock.
    EXPECT_EQ(outcome(enable_system_proxy(8080, "api.example.com")),
              "open settings: the KDE proxy setting is locked by the administrator");
    EXPECT_EQ(read(kioslaverc()), c.user_file);
    // KDE's reader still sees 0, whichever file holds the lock.
    EXPECT_EQ(kde_reads("ProxyType"), "0");
    kde_writes(c.locked_key, "1");
    // Confirms that kwriteconfig5 treats the same setting as locked.
    EXPECT_EQ(read(kioslaverc()), c.user_file) << "KDE's own writer refuses it as well";
  }
  fs::remove_all(system_dir(2));
}

TEST_F(KdeProxySettings, ALockedLeftoverOfOursIsReportedAndNotWritten) {
  const std::string leftover = "[Proxy Settings][$i]\nProxyType=1\nhttpProxy=http://127.0.0.1 9\n";
  write(kioslaverc(), leftover);
  // Disable reports the lock and leaves the file as it was.
  EXPECT_EQ(outcome(disable_system_proxy()), "open settings: the KDE proxy setting is locked by the administrator");
  EXPECT_EQ(read(kioslaverc()), leftover);
}

// A lock stops enable only when it covers what enable writes. [$i] on another group, on an
// unwritten key, anywhere but the header's last part, or set apart from the bracket does not.
TEST_F(KdeProxySettings, LocksOfOtherGroupsAndKeysDoNotStopEnable) {
  const struct {
    const char* name;
    std::string before;
  } cases[] = {
      {"another group", "[Cache][$i]\nx=1\n"},
      {"a key that enable does not write", "[Proxy Settings]\nAuthMode[$i]=0\n"},
      {"a [$i] that is not the header's last part", "[Proxy Settings][$i][Sub]\nProxyType=0\n"},
      {"a [$i] apart from the header", "[Proxy Settings] [$i]\nProxyType=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is overwritten with this case's text, replacing what the previous enable wrote.
    write(kioslaverc(), c.before);
    EXPECT_EQ(outcome(enable_system_proxy(8080, "api.example.com")), "ok");
    if (kde_tools_installed()) {
      EXPECT_EQ(kde_reads("ProxyType"), "1");
    }
  }
}

// Runs `operation` in a child process under an unprivileged user when this test runs as root,
// whom no file mode stops; gives the operation's outcome.
std::string outcome_as_user(const fs::path& folder, std::string (*operation)()) {
  // A non-root user is already bound by file modes, so the operation runs in this process.
  if (geteuid() != 0) return operation();
  constexpr uid_t nobody = 65534;
  // lchown changes links themselves rather than their targets, and the folder is chowned as well
  // so the child can create files in it.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) lchown(entry.path().c_str(), nobody, nobody);
  chown(folder.c_str(), nobody, nobody);
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // setgid has to come before setuid, because once the uid is dropped the group can no longer be
    // changed.
    const std::string text = (setgid(nobody) == 0 && setuid(nobody) == 0) ? operation() : "could not drop root";
    const ssize_t written = ::write(channel[1], text.data(), text.size());
    // _exit keeps the child from running the parent's exit handlers and test teardown; the status
    // tells whether the whole text was sent.
    _exit(written == ssize_t(text.size()) ? 0 : 1);
  }
  // The parent closes its write end first, so the read loop sees end-of-file once the child exits.
  close(channel[1]);
  std::string text;
  char buffer[256];
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(count));
  close(channel[0]);
  // Reaps the child, so that no zombie is left.
  waitpid(child, nullptr, 0);
  return text;
}

TEST_F(KdeProxySettings, AFileTheUserMayNotWriteIsRefusedAndKeptAsItIs) {
  // A folder that the unprivileged user can reach, apart from the suite's private home.
  std::string pattern = (fs::temp_directory_path() / "brivane-kde-readonly-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  // mkdtemp makes the folder 0700; 0755 lets the unprivileged user reach the file inside.
  fs::permissions(folder, fs::perms(0755));
  const std::string before = "[Proxy Settings]\nProxyType=0\n";
  write(folder / "kioslaverc", before);
  // Read-only for everyone, so the write is refused by the file mode.
  fs::permissions(folder / "kioslaverc", fs::perms(0444));
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);

  // A lambda with no captures converts to the plain function pointer that outcome_as_user takes.
  const std::string result = outcome_as_user(folder, [] {
    return outcome(brivane::system_proxy::enable_kde_proxy(8080, "api.example.com"));
  });
  // The failure is the OS's permission error, carrying the common prefix.
  EXPECT_EQ(result, "open settings: " + brivane::os_error_text(EACCES));
  EXPECT_EQ(read(folder / "kioslaverc"), before);
  EXPECT_EQ(fs::status(folder / "kioslaverc").permissions(), fs::perms(0444));
  // The refused attempt also leaves no lock file behind.
  EXPECT_FALSE(fs::exists(folder / "kioslaverc.lock"));
  fs::remove_all(folder);
}

TEST_F(KdeProxySettings, ALockHeldByALiveWriterIsWaitedForThenReported) {
  const std::string before = "[Proxy Settings]\nProxyType=0\n";
  write(kioslaverc(), before);
  // This process, under its own program name: a live holder by every test that KDE makes.
  const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
  // A three-line lock that names this live process.
  write(config_ / "kioslaverc.lock", std::to_string(getpid()) + "\n" + program + "\nhost\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome(brivane::system_proxy::enable_kde_proxy(8080, "api.example.com")),
            "open settings: another program holds kioslaverc.lock");
  // The call waits at least 1900 ms before it reports the held lock.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  EXPECT_EQ(read(kioslaverc()), before);
  EXPECT_TRUE(fs::exists(config_ / "kioslaverc.lock")) << "another's lock stays";
  // Removed here because the operation leaves another's lock alone.
  fs::remove(config_ / "kioslaverc.lock");
}

// KDE's writer beside ours: every key it writes stays, and every switch-off of ours stays until
// our next switch-on. Ours pauses between changes, as a user's clicks do: KDE's writer backs off
// from a held lock for ever longer, so a writer that never paused would starve it.
TEST_F(KdeProxySettings, AConcurrentKdeWriterLosesNoKeyAndNoSwitchOff) {
  if (!kde_tools_installed()) GTEST_SKIP() << "KDE's config tools are not installed";
  // The number of keys kwriteconfig5 writes, one process run for each, while our loop runs.
  constexpr int kde_keys = 12;
  constexpr auto pause = std::chrono::milliseconds(10);
  write(kioslaverc(), "[Proxy Settings]\nProxyType=0\n");
  // Atomic because the writer thread sets it and the main loop reads it.
  std::atomic<bool> writing{true};
  std::thread kde_writer([&] {
    for (int i = 0; i < kde_keys; ++i) kde_writes("Key" + std::to_string(i), std::to_string(i));
    writing = false;
  });
  int rounds = 0;
  int lost_switch_offs = 0;
  std::vector<std::string> failures;
  // Rounds go on until the KDE writer has written every key.
  while (writing) {
    if (const auto on = brivane::system_proxy::enable_kde_proxy(8080, "api.example.com"); !on)
      failures.push_back(on.error());
    std::this_thread::sleep_for(pause);
    if (const auto off = brivane::system_proxy::disable_kde_proxy(); !off) failures.push_back(off.error());
    // Checked straight after each disable: anything other than 0 counts as a lost switch-off.
    if (brivane::system_proxy::entry_in(read(kioslaverc()), "Proxy Settings", "ProxyType") != "0") ++lost_switch_offs;
    ++rounds;
    std::this_thread::sleep_for(pause);
  }
  kde_writer.join();
  std::cout << rounds << " rounds of enable and disable beside " << kde_keys << " writes of kwriteconfig5\n";
  EXPECT_TRUE(failures.empty()) << testing::PrintToString(failures);
  EXPECT_EQ(lost_switch_offs, 0);
  // At least one round must have run beside the writer.
  EXPECT_GT(rounds, 0);
  int lost_keys = 0;
  // Each comparison adds 1 for a key that is missing or has the wrong value.
  for (int i = 0; i < kde_keys; ++i) lost_keys += kde_reads(("Key" + std::to_string(i)).c_str()) != std::to_string(i);
  EXPECT_EQ(lost_keys, 0);
  // Each round ends with a disable, so the final value read is 0.
  EXPECT_EQ(kde_reads("ProxyType"), "0");
}

TEST(KConfigList, EscapesTheSeparatorAndTheEscape) {
  // A comma in an item is escaped with a backslash, a backslash is doubled, and the empty last
  // item leaves a trailing comma.
  EXPECT_EQ(brivane::system_proxy::kconfig_list({"a", "b,c", "d\\e", ""}), "a,b\\,c,d\\\\e,");
}

}  // namespace
