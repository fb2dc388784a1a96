#include "shell/gtk/first_copy.hpp"

#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

// Each copy is a process of its own (first_copy_probe), started in a session with a private bus
// or with no bus at all, and a runtime folder of the test's own.

namespace brivane::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* app_id = "app.brivane.test.FirstCopy";

// Long for a line or an end that comes, so that one that never comes fails the case instead of
// hanging it.
constexpr std::chrono::milliseconds patience{10'000};

using EnvPtr = std::unique_ptr<gchar*, decltype(&g_strfreev)>;

fs::path make_runtime_dir() { return GCharPtr(g_dir_make_tmp("brivane-first-copy-XXXXXX", nullptr)).get(); }

std::string missing_bus(const fs::path& runtime_dir) { return "unix:path=" + (runtime_dir / "no-bus").string(); }

// This process's environment for a copy in a session of the test's own; no display, so that no
// bus is started for one.
EnvPtr session_env(const fs::path& runtime_dir, const std::string& bus_address) {
  gchar** env = g_environ_unsetenv(g_get_environ(), "DISPLAY");
  env = g_environ_setenv(env, "XDG_RUNTIME_DIR", runtime_dir.c_str(), true);
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), true);
  return EnvPtr(env, g_strfreev);
}

// A started process with its standard input and output piped to the test.
class Child {
 public:
  Child(std::vector<std::string> argv, gchar** env) {
    const auto launcher = take_ref(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
    g_subprocess_launcher_set_environ(launcher.get(), env);
    std::vector<const gchar*> args;
    for (const auto& arg : argv) args.push_back(arg.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
    const GErrorPtr failed(error);
    if (!process_) throw std::runtime_error(failed->message);
    out_ = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process_.get())));
  }
  ~Child() {
    if (ended_) return;
    g_subprocess_force_exit(process_.get());
    g_subprocess_wait(process_.get(), nullptr, nullptr);
  }

  // The next line it wrote; empty once its output ended or when none came in time.
  std::string line() {
    for (;;) {
      if (const auto end = read_.find('\n'); end != std::string::npos) {
        std::string next = read_.substr(0, end);
        read_.erase(0, end + 1);
        return next;
      }
      pollfd ready{out_, POLLIN, 0};
      char chunk[256];
      const ssize_t got = poll(&ready, 1, int(patience.count())) == 1 ? read(out_, chunk, sizeof chunk) : 0;
      if (got <= 0) return "";
      read_.append(chunk, std::size_t(got));
    }
  }

  // A process that does not end in time is killed, and then counts as not having ended by itself.
  int exit_status() {
    std::jthread deadline([this](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any woken;
      std::unique_lock lock(mutex);
      if (!woken.wait_for(lock, stop, patience, [&] { return stop.stop_requested(); }))
        g_subprocess_force_exit(process_.get());
    });
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    deadline.request_stop();
    ended_ = true;
    return g_subprocess_get_if_exited(process_.get()) ? g_subprocess_get_exit_status(process_.get()) : -1;
  }

  void close_input() { g_output_stream_close(g_subprocess_get_stdin_pipe(process_.get()), nullptr, nullptr); }

  void kill() {
    g_subprocess_send_signal(process_.get(), SIGKILL);
    exit_status();
  }

 private:
  GObjectPtr<GSubprocess> process_;
  int out_;  // owned by the process's pipe
  std::string read_;
  bool ended_ = false;
};

struct Session {
  const char* name;
  bool bus;
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

class FirstCopyTest : public ::testing::TestWithParam<Session> {
 protected:
  void SetUp() override {
    runtime_dir_ = make_runtime_dir();
    env_ = session_env(runtime_dir_, missing_bus(runtime_dir_));
    if (!GetParam().bus) return;
    bus_ = std::make_unique<Child>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"},
                                   env_.get());
    const std::string address = bus_->line();
    ASSERT_FALSE(address.empty()) << "the private session bus did not start";
    env_ = session_env(runtime_dir_, address);
  }

  void TearDown() override {
    bus_.reset();
    fs::remove_all(runtime_dir_);
  }

  std::unique_ptr<Child> start_copy() {
    return std::make_unique<Child>(std::vector<std::string>{FIRST_COPY_PROBE, app_id}, env_.get());
  }

  fs::path runtime_dir_;
  EnvPtr env_{nullptr, g_strfreev};
  std::unique_ptr<Child> bus_;
};

TEST_P(FirstCopyTest, ALaterStartHandsOverAndEndsWithStatusZero) {
  auto first = start_copy();
  ASSERT_EQ(first->line(), "first");
  for (int start = 0; start < 2; ++start) {
    auto later = start_copy();
    EXPECT_EQ(later->line(), "second");
    EXPECT_EQ(later->exit_status(), 0);
    // Only the bus carries the hand-over; without one the first copy hears nothing of it.
    if (GetParam().bus) {
      EXPECT_EQ(first->line(), "shown");
    }
  }
  first->close_input();
  EXPECT_EQ(first->exit_status(), 0);
}

TEST_P(FirstCopyTest, TheClaimEndsWithTheFirstCopyHoweverItEnds) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    auto first = start_copy();
    ASSERT_EQ(first->line(), "first");
    if (killed) {
      first->kill();
    } else {
      first->close_input();
      first->exit_status();
    }
    auto next = start_copy();
    EXPECT_EQ(next->line(), "first");
  }
}

TEST_P(FirstCopyTest, TheLockFileIsTheUsersAloneAndOnlyUsedWithoutABus) {
  auto first = start_copy();
  ASSERT_EQ(first->line(), "first");
  const auto lock = lock_path(runtime_dir_, app_id);
  EXPECT_EQ(lock.parent_path(), runtime_dir_);
  struct stat seen {};
  const bool exists = stat(lock.c_str(), &seen) == 0;
  ASSERT_EQ(exists, !GetParam().bus);
  if (exists) {
    EXPECT_EQ(seen.st_mode & 0777, 0600u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, FirstCopyTest,
                         ::testing::Values(Session{"PrivateSessionBus", true}, Session{"NoSessionBus", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link laid at the lock's place is not followed: the file it points at is never made, and
// the copy still starts.
TEST(FirstCopyLock, ALinkAtTheLocksPlaceIsNeverFollowed) {
  const fs::path runtime_dir = make_runtime_dir();
  const auto target = runtime_dir / "elsewhere";
  fs::create_symlink(target, lock_path(runtime_dir, app_id));
  Child copy({FIRST_COPY_PROBE, app_id}, session_env(runtime_dir, missing_bus(runtime_dir)).get());
  EXPECT_EQ(copy.line(), "first");
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(runtime_dir);
}

}  // namespace
}  // namespace brivane::shell::gtk
