// GNOME's proxy setting with a key that the administrator locked, through real dconf: a private
// profile whose user database is the temporary home's and whose second database, compiled here
// with `dconf compile`, holds the lock. Each run of brivane-connect gets a session bus of its own
// (dbus-run-session), on which dconf's writer starts with the same temporary home.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Finished {
  int exit_code = -1;
  std::string out;
  std::string errors;
};

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The machine's environment without its desktop, bus and settings variables, plus `extra`.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const bool desktop = text.starts_with("DBUS_") || text.starts_with("GSETTINGS_") || text.starts_with("DCONF_") ||
                         text.starts_with("KDE") || text.starts_with("HOME=") ||
                         (text.starts_with("XDG_") && !text.starts_with("XDG_DATA_DIRS="));
    if (!desktop) env.push_back(text);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (auto& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// Runs `command` with standard input empty and its output kept in `folder`.
Finished run_to_end(std::vector<std::string> command, std::vector<std::string> env, const fs::path& folder) {
  const fs::path out = folder / "out", errors = folder / "errors";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const std::vector<char*> argv = pointers(command), envp = pointers(env);
  const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  Finished result;
  if (spawned != 0) {
    result.errors = "could not start " + command[0];
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out);
  result.errors = read_file(errors);
  return result;
}

// A temporary home with a dconf profile: the user's database, then one compiled from a keyfile
// folder whose locks/ lists `locked_keys`.
class LockedProfile {
 public:
  explicit LockedProfile(const std::vector<std::string>& locked_keys) {
    std::string pattern = (fs::temp_directory_path() / "brivane-dconf-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "keyfiles/locks");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    std::ofstream locks(root_ / "keyfiles/locks/proxy");
    for (const auto& key : locked_keys) locks << key << '\n';
    locks.close();
    std::ofstream(root_ / "profile") << "user-db:user\nfile-db:" << (root_ / "locked").string() << '\n';
  }
  ~LockedProfile() { fs::remove_all(root_); }
  LockedProfile(const LockedProfile&) = delete;
  LockedProfile& operator=(const LockedProfile&) = delete;

  Finished compile() const {
    return run_to_end({"dconf", "compile", (root_ / "locked").string(), (root_ / "keyfiles").string()},
               child_environment({}), root_);
  }

  // brivane-connect, as the page would connect, under a session bus of its own.
  Finished connect() const {
    return run_to_end({"timeout", "30", "dbus-run-session", "--", BRIVANE_CONNECT, "127.0.0.1", "9", "rosa", "secret",
                "api.example.com"},
               child_environment({"HOME=" + root_.string(), "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                  "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                                  "DCONF_PROFILE=" + (root_ / "profile").string(), "GSETTINGS_BACKEND=dconf"}),
               root_);
  }

  // dconf's writer creates the user's database at the first write.
  bool anything_written() const { return fs::exists(root_ / "config/dconf/user"); }

 private:
  fs::path root_;
};

// The last line that the program wrote to standard error: its error text.
std::string last_line(const std::string& text) {
  std::istringstream lines(text);
  std::string line, last;
  while (std::getline(lines, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

TEST(DconfLockedProxySetting, ConnectFailsBeforeWritingAndNamesTheLockedKey) {
  const struct {
    const char* locked;
    const char* text;
  } cases[] = {
      {"/system/proxy/mode", "open settings: the GNOME proxy setting mode is locked by the administrator"},
      {"/system/proxy/ignore-hosts",
       "open settings: the GNOME proxy setting ignore-hosts is locked by the administrator"},
      {"/system/proxy/http/host", "open settings: the GNOME proxy setting http host is locked by the administrator"},
      {"/system/proxy/http/port", "open settings: the GNOME proxy setting http port is locked by the administrator"},
      {"/system/proxy/https/host",
       "open settings: the GNOME proxy setting https host is locked by the administrator"},
      {"/system/proxy/https/port",
       "open settings: the GNOME proxy setting https port is locked by the administrator"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked);
    const LockedProfile profile({c.locked});
    ASSERT_EQ(profile.compile().exit_code, 0);
    const Finished connect = profile.connect();
    EXPECT_EQ(connect.exit_code, 1) << connect.errors;
    EXPECT_EQ(connect.out, "") << "nothing reports connected";
    EXPECT_EQ(last_line(connect.errors), c.text);
    EXPECT_FALSE(profile.anything_written());
  }
}

// The same profile with a lock on a key that connect does not write: the setup itself lets
// connect write, so the failures above come from the locks alone.
TEST(DconfLockedProxySetting, ALockElsewhereLeavesConnectWorking) {
  const LockedProfile profile({"/system/proxy/autoconfig-url"});
  ASSERT_EQ(profile.compile().exit_code, 0);
  const Finished connect = profile.connect();
  EXPECT_EQ(connect.exit_code, 0) << connect.errors;
  EXPECT_TRUE(connect.out.starts_with("connected ")) << connect.out;
  EXPECT_TRUE(profile.anything_written());
}

}  // namespace
