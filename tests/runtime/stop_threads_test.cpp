// The end of the program: the runtime's threads stop before what their tasks use is destroyed.
// This stops the process's runtime, so the first test is the one here that uses it in this
// process; the others run in a process of their own, which each ends.

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "runtime/process_deadline.hpp"
#include "runtime/runtime.hpp"

namespace brivane::runtime {
namespace {

using namespace std::chrono_literals;

TEST(StopThreads, WaitsForARunningTaskAndGivesUpOnOneThatOutlastsTheBound) {
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> ended = false;
  asio::post(task_context(), [&, let_go = release.get_future()] {
    started.set_value();
    let_go.wait();
    std::this_thread::sleep_for(50ms);
    ended = true;
  });
  started.get_future().wait();

  const auto begun = std::chrono::steady_clock::now();
  EXPECT_FALSE(stop_threads(100ms));  // the task is stuck: the process would end without it
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);

  release.set_value();
  EXPECT_TRUE(stop_threads(5000ms));
  EXPECT_TRUE(ended);  // finished before stop_threads came back, so its objects may go now
}

struct StuckCase {
  const char* name;
  std::function<void(std::function<void()>)> start;
};

// Exit status 0 when stop_threads gave up on the stuck work within its bound, as the end of the
// program needs it to; the stuck thread is never joined, since the process ends here.
void stop_threads_beside_stuck_work(const StuckCase& c) {
  std::promise<void> started;
  c.start([&started] {
    started.set_value();
    std::promise<void> never;
    never.get_future().wait();  // a call that never returns, as a look-up may
  });
  started.get_future().wait();
  const auto begun = std::chrono::steady_clock::now();
  const bool stopped = stop_threads(200ms);
  const bool in_time = std::chrono::steady_clock::now() - begun < 2s;
  std::_Exit(!stopped && in_time ? 0 : 1);
}

TEST(StopThreadsDeathTest, GivesUpOnAStuckLookUpOrThreadOfItsOwnWithinTheBound) {
  const StuckCase cases[] = {
      {"a name look-up", [](std::function<void()> work) { asio::post(lookup_context(), std::move(work)); }},
      {"a thread of its own", [](std::function<void()> work) { start_own_thread(std::move(work)); }},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(stop_threads_beside_stuck_work(c), ::testing::ExitedWithCode(0), "");
  }
}

TEST(EndProcessAfterDeathTest, EndsAProcessThatWouldWaitLongerWithTheGivenStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        end_process_after(100ms, 3);
        std::this_thread::sleep_for(30s);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
}

}  // namespace
}  // namespace brivane::runtime
