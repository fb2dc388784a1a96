#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <functional>

namespace brivane::runtime {

// The shared asynchronous runtime: one io_context run by a pool of worker threads (at least
// two), created on first use and stopped by stop_threads, or else when the process ends.
asio::io_context& task_context();

// Where name look-ups run: each blocks one of this context's threads inside the system resolver,
// so that a slow look-up holds no worker. These threads are the runtime's own, so a look-up that
// never returns is one more stuck task for stop_threads, not a join at the end of the process.
asio::io_context& lookup_context();

// Runs `work` on a new thread that counts among the runtime's: for work that must not wait for
// a free worker. stop_threads waits for it as for the others. Call it before stop_threads.
void start_own_thread(std::function<void()> work);

// Stops every context of the runtime and waits up to `bound` for all its threads to end: true
// when they did, so that no task runs any more, and none will. Work left pending stays with the
// contexts until the process ends. False when a task is still stuck in a call that does not
// return; the process must then end without destroying what that task uses.
bool stop_threads(std::chrono::milliseconds bound);

// Starts a task on the shared runtime and lets it go: nobody waits for it or learns its end.
void spawn_detached(asio::awaitable<void> task);

// Beside the shared io_context, the runtime keeps as many relay loops: single-threaded
// io_contexts, each run by one thread of its own, for work that moves many small steps (a
// relay). Kept on one thread, its steps wake no other thread.

// A relay's place on one of the relay loops, which counts it until the place is destroyed.
class RelayLoop {
 public:
  RelayLoop(asio::io_context& context, std::atomic<unsigned>& running);
  RelayLoop(RelayLoop&& other) noexcept;
  RelayLoop& operator=(RelayLoop&&) = delete;
  ~RelayLoop();

  asio::io_context& context() const { return *context_; }

 private:
  asio::io_context* context_;
  std::atomic<unsigned>* running_;
};

// A place for the next relay, on the loop that choose_relay_loop gives.
RelayLoop take_relay_loop();

// The loop that light load's relays go to. The accept loop runs there too, so that a lone
// connection keeps to one thread from its accept to its end.
asio::io_context& first_relay_loop();

}  // namespace brivane::runtime
