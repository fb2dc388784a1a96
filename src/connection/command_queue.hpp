#pragma once

#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace brivane {

// Runs the connection commands one at a time on the shared runtime, in the order they were
// submitted: each starts only after the one before it has ended. The order comes from a strand,
// so no lock is held while a command waits on the system.
class CommandQueue {
 public:
  CommandQueue();

  void submit(std::function<void()> command);

  // Submits `last` and waits up to `wait_bound` for it to have run. When it has not started by
  // then, because the commands before it take longer, it runs on a thread of the runtime's own
  // instead, and those not started yet never start. Wherever it runs, it then has `own_bound`
  // more to end. Nothing submitted afterwards runs. True when `last` has ended; false when it
  // is still running, so that the process must end without destroying what it uses (the
  // runtime's stop_threads then reports it).
  bool finish_with(std::function<void()> last, std::chrono::milliseconds wait_bound,
                   std::chrono::milliseconds own_bound);

 private:
  asio::strand<asio::io_context::executor_type> strand_;
  // Shared with the queued work, which may outlive the queue in a runtime that is never stopped.
  std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace brivane
