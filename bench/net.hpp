#pragma once

// Loopback socket and epoll helpers shared by the bench's origin, load generator and forwarder.

#include <sys/epoll.h>

#include <cstdint>
#include <string_view>

namespace bench {

// Owns one file descriptor and closes it once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// A listening socket on 127.0.0.1 (port 0: the system picks one). With `shared`, several
// listeners may take the same port and the kernel spreads connections among them.
Fd listen_loopback(std::uint16_t port, bool shared);

std::uint16_t local_port(int fd);

// Starts a non-blocking connect to 127.0.0.1:port; completion shows as writability.
Fd connect_loopback(std::uint16_t port);

// Connects to 127.0.0.1:port and waits for it; the socket stays blocking. Empty on failure.
Fd connect_loopback_blocking(std::uint16_t port);

// The pending error of a socket whose non-blocking connect has completed (0 on success).
int socket_error(int fd);

// Sends all of the data on a blocking socket; false when the peer is gone.
bool send_all(int fd, std::string_view data);

void set_blocking(int fd);
void set_no_delay(int fd);

// Raises the soft limit on open files to the hard limit: the bench holds thousands of sockets.
void raise_open_file_limit();

// Prints the text of errno with a prefix and exits with status 1.
[[noreturn]] void die(std::string_view what);

class Epoll {
 public:
  Epoll();
  void add(int fd, std::uint32_t events, void* data);
  void modify(int fd, std::uint32_t events, void* data);
  // Waits at most timeout_ms; returns the number of events filled in.
  int wait(epoll_event* events, int capacity, int timeout_ms);

 private:
  Fd fd_;
};

}  // namespace bench
