/*
 * Wraps the Linux socket, fcntl, rlimit and epoll calls the bench uses, all on IPv4 loopback. Fd
 * owns one descriptor and closes it on reset, on move-assignment over it, or on destruction; the
 * socket-making functions hand their result back as an Fd. Setup failures go through die, which
 * ends the process. Connect failures come back as an empty Fd and send failures as false, so
 * callers can count them. Epoll stores a caller pointer with each descriptor and hands it back
 * from wait.
 */
#include "net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

Fd& Fd::operator=(Fd&& other) noexcept {
  // The self-check matters: on self-assignment reset would close the descriptor and release would
  // then hand back -1, leaving the object empty.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset() {
  // Negative means empty, so an Fd built from a failed socket() call (-1) is never passed to
  // close.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void die(std::string_view what) {
  const std::string text(what);
  // The message pairs the caller's text with strerror(errno), so die is meaningful only right
  // after the call that failed, e.g. "bind: Address already in use".
  std::fprintf(stderr, "%s: %s\n", text.c_str(), std::strerror(errno));
  std::exit(1);
}

namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  // sin_port and s_addr are kept in network byte order, hence htons and htonl; INADDR_LOOPBACK is
  // 127.0.0.1.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

void set_option(int fd, int level, int name) {
  const int on = 1;
  if (::setsockopt(fd, level, name, &on, sizeof on) != 0) die("setsockopt");
}

}  // namespace

Fd listen_loopback(std::uint16_t port, bool shared) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) die("socket");
  // SO_REUSEADDR lets a fixed port be bound again while old connections on it linger in TIME_WAIT;
  // SO_REUSEPORT has to be set before bind for several sockets to share the port.
  set_option(fd.get(), SOL_SOCKET, SO_REUSEADDR);
  if (shared) set_option(fd.get(), SOL_SOCKET, SO_REUSEPORT);
  const sockaddr_in address = loopback_address(port);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) die("bind");
  // The backlog of 4096 lets bursts of connects queue for accept; the kernel caps it at its
  // somaxconn setting.
  if (::listen(fd.get(), 4096) != 0) die("listen");
  return fd;
}

std::uint16_t local_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Used after binding port 0 to learn which port the kernel chose.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) die("getsockname");
  return ntohs(address.sin_port);
}

namespace {

Fd connect_with_flags(std::uint16_t port, int flags) {
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
  if (!fd) return fd;
  const sockaddr_in address = loopback_address(port);
  // With SOCK_NONBLOCK, connect usually fails with EINPROGRESS while the handshake goes on, and
  // the socket is kept. Any other failure closes it and returns an empty Fd, as a failed socket()
  // call does.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS)
    fd.reset();
  return fd;
}

}  // namespace

Fd connect_loopback(std::uint16_t port) { return connect_with_flags(port, SOCK_NONBLOCK); }

Fd connect_loopback_blocking(std::uint16_t port) { return connect_with_flags(port, 0); }

int socket_error(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // If getsockopt itself fails, its errno is returned, so either way nonzero means the socket is
  // not usable.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of SIGPIPE. A
    // partial send drops only what went out: with 10 bytes and 6 sent, the loop retries the last
    // 4.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // A failed F_GETFL short-circuits before F_SETFL; only O_NONBLOCK is cleared, the other status
  // flags stay.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) die("fcntl");
}

void set_no_delay(int fd) { set_option(fd, IPPROTO_TCP, TCP_NODELAY); }

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) die("getrlimit");
  // Only the soft limit moves; the hard limit is the ceiling an unprivileged process may reach.
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) die("setrlimit");
}

Epoll::Epoll() : fd_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (!fd_) die("epoll_create1");
}

void Epoll::add(int fd, std::uint32_t events, void* data) {
  epoll_event event{};
  event.events = events;
  event.data.ptr = data;
  if (::epoll_ctl(fd_.get(), EPOLL_CTL_ADD, fd, &event) != 0) die("epoll_ctl add");
}

void Epoll::modify(int fd, std::uint32_t events, void* data) {
  epoll_event event{};
  event.events = events;
  event.data.ptr = data;
  if (::epoll_ctl(fd_.get(), EPOLL_CTL_MOD, fd, &event) != 0) die("epoll_ctl mod");
}

int Epoll::wait(epoll_event* events, int capacity, int timeout_ms) {
  const int count = ::epoll_wait(fd_.get(), events, capacity, timeout_ms);
  // An interrupting signal is not an error: it reports zero events and the caller simply waits
  // again.
  if (count < 0 && errno != EINTR) die("epoll_wait");
  return count < 0 ? 0 : count;
}

}  // namespace bench
