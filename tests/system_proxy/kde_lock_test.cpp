/*
 * Tests take_kde_lock, which guards kioslaverc with a kioslaverc.lock file laid out as KDE's
 * writers lay it out: pid, program, host, machine id and boot id, one per line. Each test works in
 * a fresh temporary folder, where leave_lock plants a lock with chosen text and age. A stale lock
 * must be taken over at once. A lock that looks live, or one that has no text yet, is waited on
 * until the bound and then reported as EWOULDBLOCK. Releasing the held value removes the lock
 * file.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system_proxy/kde_lock_file.hpp"

namespace {

namespace fs = std::filesystem;
using brivane::system_proxy::take_kde_lock;
using namespace std::chrono_literals;

std::string read(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string first_line(const fs::path& path) {
  std::string line;
  // The stream skips leading whitespace first; a missing file gives an empty line.
  std::getline(std::ifstream(path) >> std::ws, line);
  return line;
}

// The file name of the running test binary, as it appears in the lock's program line.
std::string this_program() { return fs::read_symlink("/proc/self/exe").filename().string(); }
std::string machine_id() {
  const std::string id = first_line("/var/lib/dbus/machine-id");
  // Falls back to /etc/machine-id when the D-Bus copy is missing or empty.
  return id.empty() ? first_line("/etc/machine-id") : id;
}
std::string boot_id() { return first_line("/proc/sys/kernel/random/boot_id"); }

// The id of a process that has ended.
pid_t ended_process() {
  // The child exits at once and is reaped, so its pid names a process that has ended.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::string lock_text(long pid, const std::string& program, const std::string& machine, const std::string& boot) {
  // Builds the five-line layout; the host line is fixed at somehost in every case built with it.
  return std::to_string(pid) + "\n" + program + "\nsomehost\n" + machine + "\n" + boot + "\n";
}

class KdeLockFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brivane-kde-lock-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path file() const { return folder_ / "kioslaverc"; }
  fs::path lock() const { return folder_ / "kioslaverc.lock"; }
  void leave_lock(const fs::path& path, const std::string& text, std::chrono::seconds age = 0s) const {
    std::ofstream(path) << text;
    // Backdates the modification time by `age`, which the over-30-seconds case relies on.
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }

  fs::path folder_;
};

TEST_F(KdeLockFile, OursNamesItsOwnerAsKdeDoesAndKdeWaitsForIt) {
  {
    const auto held = take_kde_lock(file(), 1s);
    ASSERT_TRUE(held) << held.error();
    // Zeroed and passed one byte short, so the name stays NUL-terminated even if gethostname
    // truncates it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(read(lock()), std::to_string(getpid()) + "\n" + this_program() + "\n" + host + "\n" + machine_id() + "\n" +
                                boot_id() + "\n");
    if (fs::exists("/usr/bin/kwriteconfig5")) {
      const std::string command = "HOME='" + folder_.string() + "' XDG_CONFIG_HOME='" + folder_.string() +
                                  "' timeout 1 kwriteconfig5 --file kioslaverc --group G --key k v 2>/dev/null";
      // timeout exits with 124 when it kills its command, which shows that kwriteconfig5 was still
      // waiting on our lock after one second.
      EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 124) << "KDE's writer waits while we hold it";
      EXPECT_FALSE(fs::exists(file()));
    }
  }
  // Leaving the scope released the lock and removed its file.
  EXPECT_FALSE(fs::exists(lock()));
}

TEST_F(KdeLockFile, AStaleLockIsTakenOverAtOnce) {
  // Each row is a lock that must count as stale: its pid has ended, its pid belongs to another
  // program, it comes from another boot, it has only three lines and an ended pid, it is more than
  // 30 s old from another machine, or it carries a leftover .rmlock as well.
  const struct {
    const char* name;
    std::string text;
    std::chrono::seconds age;
    std::string removal_lock;  // a kioslaverc.lock.rmlock left behind as well, when not empty
  } cases[] = {
      {"its process has ended", lock_text(ended_process(), "kwriteconfig5", machine_id(), boot_id()), 0s, ""},
      {"another program runs under its id", lock_text(getpid(), "kwriteconfig5", machine_id(), boot_id()), 0s, ""},
      {"written before this machine's last boot", lock_text(getpid(), this_program(), machine_id(), "another-boot"), 0s,
       ""},
      {"three lines, its process ended", std::to_string(ended_process()) + "\nkwriteconfig5\nsomehost\n", 0s, ""},
      {"older than 30 s, from another machine", lock_text(1, "kwriteconfig5", "another-machine", "b"), 31s, ""},
      {"a remover that ended half-way", lock_text(ended_process(), "kwriteconfig5", machine_id(), boot_id()), 0s,
       lock_text(ended_process(), "kwriteconfig5", machine_id(), boot_id())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    leave_lock(lock(), c.text, c.age);
    // Also plants kioslaverc.lock.rmlock, as a remover that stopped half-way would leave it.
    if (!c.removal_lock.empty()) leave_lock(lock().string() + ".rmlock", c.removal_lock);
    const auto started = std::chrono::steady_clock::now();
    {
      const auto held = take_kde_lock(file(), 2s);
      ASSERT_TRUE(held) << held.error();
      // Taking over a stale lock must not wait out the two-second bound.
      EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
      // Compares only the first line, the pid, to show that the file now names this process.
      EXPECT_EQ(read(lock()).substr(0, std::to_string(getpid()).size() + 1), std::to_string(getpid()) + "\n");
    }
    EXPECT_FALSE(fs::exists(lock()));
    // The leftover removal lock is cleaned up as well.
    EXPECT_FALSE(fs::exists(lock().string() + ".rmlock"));
  }
}

// Each row is a lock that must be respected: a live pid running its own program, another machine's
// lock whose pid cannot be checked, and a file that has no text yet.
TEST_F(KdeLockFile, ALiveLockIsWaitedForUntilTheBound) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a live process under its own program", lock_text(getpid(), this_program(), machine_id(), boot_id())},
      {"another machine's, whose process cannot be seen", lock_text(ended_process(), "kwriteconfig5", "other", "b")},
      {"being written: no text yet", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    leave_lock(lock(), c.text);
    const auto started = std::chrono::steady_clock::now();
    const auto held = take_kde_lock(file(), 300ms);
    ASSERT_FALSE(held);
    // Running out of time gives EWOULDBLOCK, and only after the full 300 ms.
    EXPECT_EQ(held.error(), EWOULDBLOCK);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    // The other holder's lock is neither changed nor removed.
    EXPECT_EQ(read(lock()), c.text) << "another's lock stays";
  }
}

TEST_F(KdeLockFile, AFolderThatCannotHoldTheLockIsAnError) {
  // The lock cannot be made in a folder that does not exist; that gives ENOENT straight away
  // instead of a wait.
  const auto held = take_kde_lock(folder_ / "missing" / "kioslaverc", 1s);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error(), ENOENT);
}

}  // namespace
