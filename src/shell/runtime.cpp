#include "shell/runtime.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace brivane::shell {
namespace {

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

struct KeptContext {
  // Asio opens a context's own descriptors (its event queue) with the first socket made on it,
  // and throws when it cannot. A socket made here, at the start, opens them while descriptors
  // are at hand, so that a later shortage fails only the operation that meets it.
  explicit KeptContext(int concurrency_hint) : context(concurrency_hint) {
    asio::ip::tcp::socket opens_the_queue(context);
  }

  void stop() {
    work.reset();
    context.stop();
  }

  asio::io_context context;
  WorkGuard work{context.get_executor()};
};

class Runtime {
 public:
  Runtime() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    threads_.reserve(2 * count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { shared_.context.run(); });
    single_threaded_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      auto& kept = *single_threaded_.emplace_back(std::make_unique<KeptContext>(1));
      threads_.emplace_back([&kept] { kept.context.run(); });
    }
  }

  // Every thread ends before any context goes, so that no task still runs while a context's
  // pending work is destroyed.
  ~Runtime() {
    shared_.stop();
    for (auto& kept : single_threaded_) kept->stop();
    for (auto& thread : threads_) thread.join();
  }

  asio::io_context& shared() { return shared_.context; }

  asio::io_context& next_single_threaded() {
    const std::size_t turn = next_turn_.fetch_add(1, std::memory_order_relaxed);
    return single_threaded_[turn % single_threaded_.size()]->context;
  }

 private:
  KeptContext shared_{ASIO_CONCURRENCY_HINT_DEFAULT};
  std::vector<std::unique_ptr<KeptContext>> single_threaded_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> next_turn_{0};
};

Runtime& shared_runtime() {
  static Runtime runtime;
  return runtime;
}

}  // namespace

asio::io_context& runtime() { return shared_runtime().shared(); }

void spawn_detached(asio::awaitable<void> task) {
  asio::co_spawn(runtime(), std::move(task), asio::detached);
}

asio::io_context& next_single_threaded_context() { return shared_runtime().next_single_threaded(); }

}  // namespace brivane::shell
