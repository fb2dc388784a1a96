#include "system_proxy/kde_lock_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "system_proxy/kconfig_syntax.hpp"
#include "system_proxy/text_file.hpp"

namespace brivane::system_proxy {
namespace {

using Clock = std::chrono::steady_clock;

// KDE takes over a lock older than this, whoever holds it.
constexpr auto stale_age = std::chrono::seconds(30);
constexpr auto first_pause = std::chrono::milliseconds(100);

// What a lock file says of its owner, one line each.
struct LockOwner {
  long pid = 0;
  std::string program;
  std::string host;
  std::string machine_id;
  std::string boot_id;
};

std::string first_line_of(const std::filesystem::path& path) {
  const auto text = read_text_file(path);
  if (!text) return {};
  const auto lines = lines_of(*text);
  return lines.empty() ? std::string() : std::string(trimmed(lines.front()));
}

// The file name of a process's executable, which KDE compares with the program name in a lock.
std::string program_of(long pid) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0) return {};
  return std::filesystem::path(std::string(target, std::size_t(length))).filename().string();
}

std::string machine_id() {
  std::string id = first_line_of("/var/lib/dbus/machine-id");
  return id.empty() ? first_line_of("/etc/machine-id") : id;
}

const LockOwner& this_process() {
  static const LockOwner owner = [] {
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, sizeof host - 1);
    return LockOwner{long(::getpid()), program_of(::getpid()), host, machine_id(),
                     first_line_of("/proc/sys/kernel/random/boot_id")};
  }();
  return owner;
}

std::string lock_text(const LockOwner& owner) {
  return std::to_string(owner.pid) + "\n" + owner.program + "\n" + owner.host + "\n" + owner.machine_id + "\n" +
         owner.boot_id + "\n";
}

std::optional<LockOwner> owner_of(const std::filesystem::path& lock) {
  const auto text = read_text_file(lock);
  if (!text) return std::nullopt;
  const auto lines = lines_of(*text);
  if (lines.size() < 3) return std::nullopt;
  LockOwner owner;
  const std::string_view pid = trimmed(lines[0]);
  if (std::from_chars(pid.data(), pid.data() + pid.size(), owner.pid).ec != std::errc()) return std::nullopt;
  owner.program = lines[1];
  owner.host = lines[2];
  if (lines.size() > 3) owner.machine_id = lines[3];
  if (lines.size() > 4) owner.boot_id = lines[4];
  return owner;
}

// As KDE decides it: only a lock of this machine can be judged by its owner; any lock by its age.
bool owner_is_gone(const LockOwner& owner) {
  const LockOwner& here = this_process();
  if (!owner.machine_id.empty() && owner.machine_id != here.machine_id) return false;
  if (!owner.boot_id.empty() && owner.boot_id != here.boot_id) return true;
  if (owner.pid <= 0) return false;
  if (::kill(pid_t(owner.pid), 0) != 0) return errno == ESRCH;
  const std::string program = program_of(owner.pid);
  return !program.empty() && program != owner.program;
}

bool is_stale(const std::filesystem::path& lock) {
  struct stat status {};
  if (::stat(lock.c_str(), &status) != 0) return false;
  const auto written = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
  if (std::chrono::system_clock::now() - written > stale_age) return true;
  const auto owner = owner_of(lock);
  return owner && owner_is_gone(*owner);
}

// Makes the lock file, or gives errno: EEXIST while someone holds it.
std::expected<int, int> create_lock(const std::filesystem::path& lock) {
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno);
  ::flock(fd, LOCK_EX | LOCK_NB);  // a remover of stale locks leaves a lock alone while it is flocked
  const std::string text = lock_text(this_process());
  if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
    const int error = errno;
    ::unlink(lock.c_str());
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

// Removes a lock file nobody holds an flock on; true when it is gone.
bool remove_unheld(const std::filesystem::path& lock) {
  const int fd = ::open(lock.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (unheld) ::unlink(lock.c_str());
  ::close(fd);
  return unheld;
}

// Under FILE.lock.rmlock, so that two removers never remove a lock that one of them just took.
bool remove_stale(const std::filesystem::path& lock) {
  const std::filesystem::path removal = lock.string() + ".rmlock";
  const auto removal_fd = create_lock(removal);
  if (!removal_fd) {
    if (removal_fd.error() == EEXIST && is_stale(removal)) remove_unheld(removal);
    return false;
  }
  const KdeLock removing(removal, *removal_fd);
  return is_stale(lock) && remove_unheld(lock);
}

}  // namespace

KdeLock::KdeLock(KdeLock&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

// Removed while still flocked, so that nobody takes a lock that a newer owner has made meanwhile.
KdeLock::~KdeLock() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
}

std::expected<KdeLock, int> take_kde_lock(const std::filesystem::path& file, std::chrono::milliseconds bound) {
  const std::filesystem::path lock = file.string() + ".lock";
  const auto deadline = Clock::now() + bound;
  auto pause = std::chrono::duration_cast<Clock::duration>(first_pause);
  for (;;) {
    const auto fd = create_lock(lock);
    if (fd) return KdeLock(lock, *fd);
    if (fd.error() != EEXIST) return std::unexpected(fd.error());
    if (is_stale(lock) && remove_stale(lock)) continue;
    const auto now = Clock::now();
    if (now >= deadline) return std::unexpected(EWOULDBLOCK);
    std::this_thread::sleep_for(std::min(pause, deadline - now));
    pause *= 2;
  }
}

}  // namespace brivane::system_proxy
