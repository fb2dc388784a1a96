#include "shell/runtime.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <thread>
#include <vector>

namespace brivane::shell {
namespace {

class Runtime {
 public:
  Runtime() {
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { context_.run(); });
  }

  ~Runtime() {
    work_.reset();
    context_.stop();
    for (auto& worker : workers_) worker.join();
  }

  asio::io_context& context() { return context_; }

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{context_.get_executor()};
  std::vector<std::thread> workers_;
};

}  // namespace

asio::io_context& runtime() {
  static Runtime shared;
  return shared.context();
}

void spawn_detached(asio::awaitable<void> task) {
  asio::co_spawn(runtime(), std::move(task), asio::detached);
}

}  // namespace brivane::shell
