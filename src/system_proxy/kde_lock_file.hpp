#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

namespace brivane::system_proxy {

// KDE's lock on one of its configuration files, held as KDE's own writers hold it: FILE.lock
// beside the file, made exclusively, holding its owner's process id, program name, host name,
// machine id and boot id, with an flock on it while it is held. Released when it goes.
class KdeLock {
 public:
  KdeLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  KdeLock(KdeLock&& other) noexcept;
  KdeLock& operator=(KdeLock&&) = delete;
  ~KdeLock();

 private:
  std::filesystem::path path_;
  int fd_;
};

// Takes the lock of `file`, waiting while a live writer holds it, for at most `bound`. A lock
// that KDE counts as stale is removed: its owner is gone from this machine (a dead process, or
// another program under its id, or a boot since), or it is older than KDE's 30 s.
// Errors are errno values; EWOULDBLOCK when it is still held at the end of the bound.
std::expected<KdeLock, int> take_kde_lock(const std::filesystem::path& file, std::chrono::milliseconds bound);

}  // namespace brivane::system_proxy
