#pragma once

// One thread of the load generator: an epoll loop over its share of client connections.
// Every connection goes either straight to an origin port or through a proxy (a CONNECT
// tunnel, or an absolute-URL GET), then does its job:
//   stream  sends one byte and counts what the stream origin sends back, until stopped
//   echo    sends one byte, waits for its echo, closes, and starts over (closed loop)
//   get     one GET, reads the whole response, closes, and starts over (closed loop)
//   idle    passes one byte, then stays open; passes one more byte on each ping round
// Closed-loop rounds and idle tunnels end with the origin closing first (see drain()).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net.hpp"

namespace bench {

enum class Job { stream, echo, get, idle };

struct Route {
  std::uint16_t proxy_port = 0;  // 0: straight to the origin
  std::string proxy_auth;        // Base64 user:password sent to the proxy, or empty
  std::uint16_t target_port = 0;
};

// Shared by the main thread (writer) and every worker (readers).
struct Control {
  std::atomic<bool> stop{false};
  std::atomic<bool> recording{false};  // closed-loop jobs keep latencies while set
  std::atomic<int> open_target{0};     // idle: tunnels to hold open, over all workers
  std::atomic<int> ping_round{0};      // idle: each increment asks every tunnel for a byte
  std::atomic<bool> closing{false};    // idle: the next ping round is the last, then close
};

class Client;

class LoadWorker {
 public:
  LoadWorker(Job job, const Route& route, const Control& control, int index, int worker_count);
  ~LoadWorker();

  // Opens `connections` connections at once (stream, echo, get), then serves events until
  // Control::stop.
  void run(int connections);

  // Counters, read by the main thread while the worker runs.
  std::atomic<std::uint64_t> bytes{0};   // stream: bytes received after the tunnel head
  std::atomic<int> ready{0};             // tunnels that passed their first byte (stream, idle)
  std::atomic<std::uint64_t> pinged{0};  // idle: echoes received on ping rounds
  std::atomic<std::uint64_t> errors{0};  // connections that failed
  std::atomic<std::uint64_t> completed{0};  // closed-loop rounds done, recorded or not
  std::atomic<std::uint64_t> closed{0};     // idle: tunnels closed by the origin after the last round

  // Read after the worker has ended: microseconds per completed echo or GET while recording.
  const std::vector<double>& latencies_us() const { return latencies_; }

 private:
  friend class Client;
  void open_idle_tunnels();
  void ping_if_asked();
  int idle_share() const;

  Job job_;
  const Route& route_;
  const Control& control_;
  int index_;
  int worker_count_;
  Epoll epoll_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<Client*> restarts_;  // closed-loop clients whose next round is due
  std::vector<double> latencies_;
  std::vector<char> read_buffer_;
  int opening_ = 0;  // idle: connections not yet through their first byte
  int ping_round_seen_ = 0;
  std::string connect_request_;
  std::string get_request_;
};

}  // namespace bench
