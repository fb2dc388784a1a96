#include "runtime/runtime.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/relay_loop_choice.hpp"

namespace brivane::runtime {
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
  Runtime() : relay_loop_count_(std::max(2u, std::thread::hardware_concurrency())) {
    threads_.reserve(2 * relay_loop_count_ + lookup_thread_count);
    for (unsigned i = 0; i < relay_loop_count_; ++i) start_thread(shared_.context);
    for (unsigned i = 0; i < lookup_thread_count; ++i) start_thread(lookups_.context);
    relay_loops_.reserve(relay_loop_count_);
    for (unsigned i = 0; i < relay_loop_count_; ++i)
      start_thread(relay_loops_.emplace_back(std::make_unique<KeptContext>(1))->context);
  }

  // Every thread ends before any context goes, so that no task still runs while a context's
  // pending work is destroyed.
  ~Runtime() {
    stop_contexts();
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
  }

  bool stop_threads(std::chrono::milliseconds bound) {
    stop_contexts();
    std::unique_lock lock(ended_mutex_);
    if (!ended_signal_.wait_for(lock, bound, [this] { return ended_threads_ == threads_.size(); })) return false;
    // Each has ended its work; the joins only wait for the threads to go.
    for (auto& thread : threads_)
      if (thread.joinable()) thread.join();
    return true;
  }

  asio::io_context& shared() { return shared_.context; }

  asio::io_context& lookups() { return lookups_.context; }

  void start_own_thread(std::function<void()> work) {
    std::scoped_lock lock(ended_mutex_);
    threads_.emplace_back([this, work = std::move(work)] {
      work();
      count_ended_thread();
    });
  }

  RelayLoop take_relay_loop() {
    const std::size_t loop = choose_relay_loop({running_.get(), relay_loop_count_});
    return RelayLoop(relay_loops_[loop]->context, running_[loop]);
  }

  asio::io_context& first_relay_loop() { return relay_loops_.front()->context; }

 private:
  void start_thread(asio::io_context& context) {
    threads_.emplace_back([this, &context] {
      context.run();
      count_ended_thread();
    });
  }

  void count_ended_thread() {
    std::scoped_lock lock(ended_mutex_);
    ++ended_threads_;
    ended_signal_.notify_all();
  }

  void stop_contexts() {
    shared_.stop();
    lookups_.stop();
    for (auto& kept : relay_loops_) kept->stop();
  }

  // Several look-ups may be slow at once (a page opens many connections together).
  static constexpr unsigned lookup_thread_count = 8;

  const unsigned relay_loop_count_;
  KeptContext shared_{ASIO_CONCURRENCY_HINT_DEFAULT};
  KeptContext lookups_{ASIO_CONCURRENCY_HINT_DEFAULT};
  // Before the loops: relays that a loop destroys at the end still give back their places.
  std::unique_ptr<std::atomic<unsigned>[]> running_ = std::make_unique<std::atomic<unsigned>[]>(relay_loop_count_);
  std::vector<std::unique_ptr<KeptContext>> relay_loops_;
  std::vector<std::thread> threads_;  // grows under ended_mutex_ once the runtime runs
  std::mutex ended_mutex_;
  std::condition_variable ended_signal_;
  std::size_t ended_threads_ = 0;
};

Runtime& shared_runtime() {
  static Runtime runtime;
  return runtime;
}

}  // namespace

asio::io_context& task_context() { return shared_runtime().shared(); }

asio::io_context& lookup_context() { return shared_runtime().lookups(); }

void start_own_thread(std::function<void()> work) { shared_runtime().start_own_thread(std::move(work)); }

bool stop_threads(std::chrono::milliseconds bound) { return shared_runtime().stop_threads(bound); }

void spawn_detached(asio::awaitable<void> task) {
  asio::co_spawn(task_context(), std::move(task), asio::detached);
}

RelayLoop::RelayLoop(asio::io_context& context, std::atomic<unsigned>& running)
    : context_(&context), running_(&running) {
  running_->fetch_add(1, std::memory_order_relaxed);
}

RelayLoop::RelayLoop(RelayLoop&& other) noexcept
    : context_(other.context_), running_(std::exchange(other.running_, nullptr)) {}

RelayLoop::~RelayLoop() {
  if (running_) running_->fetch_sub(1, std::memory_order_relaxed);
}

RelayLoop take_relay_loop() { return shared_runtime().take_relay_loop(); }

asio::io_context& first_relay_loop() { return shared_runtime().first_relay_loop(); }

}  // namespace brivane::runtime
