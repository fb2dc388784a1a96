// The bench's origin servers on 127.0.0.1, each port served by every thread (SO_REUSEPORT):
//   stream  once the client has sent a byte, sends bytes without end until the client goes
//   echo    sends back whatever arrives; after a "q" it closes, so that the origin side
//           closes first and no client port is held in TIME_WAIT
//   http    answers every request head with a small 200 response (keep-alive unless asked
//           to close)
// Prints "stream PORT", "echo PORT" and "http PORT" lines, then serves until SIGTERM/SIGINT
// or until its parent dies.
//
//   bench-origin [--threads N]

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net.hpp"

namespace bench {
namespace {

// Edge-triggered: each handler must read and write until EAGAIN, or epoll reports nothing more for
// data already waiting. EPOLLOUT in the set is what resumes a send that filled the socket buffer.
constexpr std::uint32_t kConnectionEvents = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
constexpr std::size_t kStreamChunk = 256 * 1024;
// Each stream send offers the whole 256 KiB of one repeated byte; the kernel takes what fits.
const std::string kStreamBytes(kStreamChunk, 'x');

// The object stored as epoll data for each socket. The worker calls on_event and never touches the
// handler afterwards, which is what lets on_event delete it.
class Handler {
 public:
  virtual ~Handler() = default;
  // May delete the handler (when its connection ends).
  virtual void on_event(std::uint32_t events) = 0;
};

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

class StreamConnection final : public Handler {
 public:
  explicit StreamConnection(Fd fd) : fd_(std::move(fd)) {}

  // The event mask is ignored: every wakeup drains input and then, once started, refills output,
  // since with edge triggering either side may be ready.
  void on_event(std::uint32_t) override {
    if (!drain_input()) return delete this;
    if (started_ && !send_until_full()) return delete this;
  }

 private:
  // False once the client has closed or failed.
  bool drain_input() {
    std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
      if (got > 0) {
        // Received bytes are discarded; only the first one matters, switching the stream on.
        started_ = true;
        continue;
      }
      // got == 0 is the client's orderly close; errors other than EAGAIN also end the connection.
      return got < 0 && would_block();
    }
  }

  bool send_until_full() {
    for (;;) {
      const ssize_t sent = ::send(fd_.get(), kStreamBytes.data(), kStreamBytes.size(), MSG_NOSIGNAL);
      // Loops until the socket buffer is full: EAGAIN returns true to wait for the next EPOLLOUT,
      // any other error returns false.
      if (sent < 0) return would_block();
    }
  }

  Fd fd_;
  bool started_ = false;
};

class EchoConnection final : public Handler {
 public:
  explicit EchoConnection(Fd fd) : fd_(std::move(fd)) {}

  // pending_ bytes starting at buffer_ + sent_ are still owed to the client; a new recv happens
  // only once all are sent, so the buffer is never overwritten early. E.g. 5 bytes received and 3
  // sent leave sent_ 3, pending_ 2 until the next EPOLLOUT.
  void on_event(std::uint32_t) override {
    for (;;) {
      if (pending_ > 0) {
        const ssize_t sent = ::send(fd_.get(), buffer_.data() + sent_, pending_, MSG_NOSIGNAL);
        if (sent < 0) {
          if (would_block()) return;
          return delete this;
        }
        sent_ += static_cast<std::size_t>(sent);
        pending_ -= static_cast<std::size_t>(sent);
        continue;
      }
      // Checked only after the chunk holding the q has been echoed in full, so the client still
      // gets it before the close.
      if (quitting_) return delete this;
      const ssize_t got = ::recv(fd_.get(), buffer_.data(), buffer_.size(), 0);
      if (got < 0 && would_block()) return;
      if (got <= 0) return delete this;
      sent_ = 0;
      pending_ = static_cast<std::size_t>(got);
      quitting_ = std::string_view(buffer_.data(), pending_).find('q') != std::string_view::npos;
    }
  }

 private:
  Fd fd_;
  std::array<char, 16384> buffer_;
  std::size_t sent_ = 0;
  std::size_t pending_ = 0;
  bool quitting_ = false;
};

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // tolower is given the byte as unsigned char, since a negative char is outside its range.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// HTTP/1.0 closes unless it asks to be kept; HTTP/1.1 stays unless it asks to close.
bool wants_close(std::string_view head) {
  // Lowering the whole head makes matching case-insensitive. Each header search starts with \r\n,
  // so the request line itself never matches one.
  const std::string lower = lower_case(head);
  // The head keeps the CRLF of its last line, so a request with no headers, e.g. "GET /
  // HTTP/1.0\r\n", still matches here and is closed.
  const bool http10 = lower.find(" http/1.0\r\n") != std::string::npos;
  if (lower.find("\r\nconnection: close") != std::string::npos) return true;
  if (lower.find("\r\nproxy-connection: close") != std::string::npos) return true;
  return http10 && lower.find("\r\nconnection: keep-alive") == std::string::npos;
}

std::string http_response(bool close) {
  // Content-Length 13 is the length of "hello, world\n".
  std::string response =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 13\r\n"
      "Cache-Control: no-store\r\n";
  if (close) response += "Connection: close\r\n";
  return response + "\r\nhello, world\n";
}

class HttpConnection final : public Handler {
 public:
  explicit HttpConnection(Fd fd) : fd_(std::move(fd)) {}

  void on_event(std::uint32_t) override {
    // The connection ends on a client close or error, on a failed send, or once a close was asked
    // for and the last response has gone out.
    if (!read_requests() || !flush() || (closing_ && output_.empty())) delete this;
  }

 private:
  bool read_requests() {
    std::array<char, 8192> buffer;
    for (;;) {
      const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
      if (got < 0 && would_block()) return true;
      if (got <= 0) return false;
      input_.append(buffer.data(), static_cast<std::size_t>(got));
      // Responses are queued as soon as each head completes, so pipelined requests are answered in
      // order.
      answer_complete_heads();
    }
  }

  void answer_complete_heads() {
    // After a head that asks to close, no later head is answered.
    for (std::size_t end; !closing_ && (end = input_.find("\r\n\r\n")) != std::string::npos;) {
      // end + 2 keeps the final CRLF of the last header line for wants_close; end + 4 also drops
      // the blank line.
      closing_ = wants_close(std::string_view(input_).substr(0, end + 2));
      output_ += http_response(closing_);
      input_.erase(0, end + 4);
    }
  }

  bool flush() {
    while (!output_.empty()) {
      const ssize_t sent = ::send(fd_.get(), output_.data(), output_.size(), MSG_NOSIGNAL);
      // On EAGAIN the unsent rest stays in output_ for the next EPOLLOUT.
      if (sent < 0) return would_block();
      output_.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
  }

  Fd fd_;
  std::string input_;
  std::string output_;
  bool closing_ = false;
};

enum class Kind { stream, echo, http };

class Listener final : public Handler {
 public:
  Listener(Fd fd, Kind kind, Epoll& epoll) : fd_(std::move(fd)), kind_(kind), epoll_(epoll) {}

  int fd() const { return fd_.get(); }

  void on_event(std::uint32_t) override {
    for (;;) {
      // Accepts until accept4 fails; with a non-blocking, edge-triggered listener EAGAIN means the
      // queue is empty.
      Fd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (!client) return;
      // Small responses and echoes would otherwise wait on Nagle's algorithm.
      set_no_delay(client.get());
      // The number is read before client is moved into the handler, since the order in which
      // arguments are evaluated is unspecified.
      const int fd = client.get();
      epoll_.add(fd, kConnectionEvents, make_handler(std::move(client)));
    }
  }

 private:
  Handler* make_handler(Fd client) {
    switch (kind_) {
      case Kind::stream: return new StreamConnection(std::move(client));
      case Kind::echo: return new EchoConnection(std::move(client));
      case Kind::http: return new HttpConnection(std::move(client));
    }
    // Not reached for the three kinds above.
    return nullptr;
  }

  Fd fd_;
  Kind kind_;
  Epoll& epoll_;
};

// Index i in these arrays and in the ports array names the same kind.
constexpr std::array kKinds{Kind::stream, Kind::echo, Kind::http};
constexpr std::array kKindNames{"stream", "echo", "http"};

// One thread's share: its own epoll and its own listener on each port.
class Worker {
 public:
  // The first worker gets port 0 for each kind and learns the chosen ports; later workers bind
  // those same ports, which SO_REUSEPORT allows, and the kernel spreads connections among their
  // listeners.
  explicit Worker(const std::array<std::uint16_t, 3>& ports) {
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
      listeners_.push_back(std::make_unique<Listener>(listen_loopback(ports[i], true), kKinds[i], epoll_));
      // The listener's own address is its epoll data, so events on it reach Listener::on_event.
      epoll_.add(listeners_.back()->fd(), EPOLLIN | EPOLLET, listeners_.back().get());
    }
  }

  std::uint16_t port(std::size_t kind) const { return local_port(listeners_[kind]->fd()); }

  void run() {
    std::array<epoll_event, 256> events;
    for (;;) {
      const int count = epoll_.wait(events.data(), events.size(), -1);
      // Each pointer is a Listener or a connection handler; once on_event returns it may be
      // deleted and is not used again.
      for (int i = 0; i < count; ++i) static_cast<Handler*>(events[i].data.ptr)->on_event(events[i].events);
    }
  }

 private:
  // Declared before listeners_, so it is built first and destroyed after them; each Listener keeps
  // a reference to it.
  Epoll epoll_;
  std::vector<std::unique_ptr<Listener>> listeners_;
};

unsigned thread_count(int argc, char** argv) {
  // A non-numeric count parses as 0 and is raised to 1.
  if (argc == 3 && std::string_view(argv[1]) == "--threads") return std::max(1, std::atoi(argv[2]));
  if (argc != 1) {
    std::fprintf(stderr, "usage: bench-origin [--threads N]\n");
    std::exit(2);
  }
  return 4;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const unsigned threads = thread_count(argc, argv);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  raise_open_file_limit();

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Blocked before any worker thread starts, so every thread inherits the mask and the stop
  // signals are taken by sigwait below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // A send to a closed client must fail with EPIPE rather than end the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::unique_ptr<Worker>> workers;
  workers.push_back(std::make_unique<Worker>(std::array<std::uint16_t, 3>{0, 0, 0}));
  const std::array ports{workers[0]->port(0), workers[0]->port(1), workers[0]->port(2)};
  while (workers.size() < threads) workers.push_back(std::make_unique<Worker>(ports));
  // Ports are printed only after every worker's listeners exist, so a reader can connect as soon
  // as it sees them.
  for (std::size_t i = 0; i < ports.size(); ++i) std::printf("%s %u\n", kKindNames[i], ports[i]);
  std::fflush(stdout);

  // The lambda holds a reference into workers; the vector lives until _Exit, so the reference
  // stays valid.
  for (auto& worker : workers) std::thread([&w = *worker] { w.run(); }).detach();
  int signal = 0;
  sigwait(&stop_signals, &signal);
  // _Exit ends the process and every worker thread at once, without destructors or stdio flushing.
  std::_Exit(0);
}
