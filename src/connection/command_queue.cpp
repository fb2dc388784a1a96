#include "connection/command_queue.hpp"

#include <asio/post.hpp>
#include <future>
#include <utility>

#include "runtime/runtime.hpp"

namespace brivane {
namespace {

// Whichever of the queue and the waiting caller claims it first runs the last command.
struct LastCommand {
  std::function<void()> command;
  std::atomic<bool> claimed{false};
  std::promise<void> ended;

  bool claim() { return !claimed.exchange(true); }
  void run() {
    command();
    ended.set_value();
  }
};

}  // namespace

CommandQueue::CommandQueue() : strand_(asio::make_strand(runtime::task_context())) {}

void CommandQueue::submit(std::function<void()> command) {
  asio::post(strand_, [finished = finished_, command = std::move(command)] {
    if (!*finished) command();
  });
}

bool CommandQueue::finish_with(std::function<void()> last, std::chrono::milliseconds wait_bound,
                               std::chrono::milliseconds own_bound) {
  auto shared = std::make_shared<LastCommand>();
  shared->command = std::move(last);
  std::future<void> ended = shared->ended.get_future();
  asio::post(strand_, [finished = finished_, shared] {
    *finished = true;
    if (shared->claim()) shared->run();
  });
  if (ended.wait_for(wait_bound) == std::future_status::ready) return true;
  *finished_ = true;
  // A thread of its own rather than a worker: the workers may all be stuck on the same frozen store.
  if (shared->claim()) runtime::start_own_thread([shared] { shared->run(); });
  return ended.wait_for(own_bound) == std::future_status::ready;
}

}  // namespace brivane
