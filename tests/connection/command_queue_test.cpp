// connect, disconnect and the exit's switch-off as the program runs them: one after another in
// the connection state's queue, over real loopback listeners and recorded settings.

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "connection/connection.hpp"
#include "loopback.hpp"
#include "recording_settings.hpp"

namespace brivane::test {
namespace {

bool accepts(std::uint16_t port) { return !try_connect(port); }

// Whether a queued command ran within a short wait: a dropped one breaks its promise instead.
template <class T>
bool ran(std::future<T>& result) {
  if (result.wait_for(200ms) != std::future_status::ready) return false;
  try {
    result.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

class CommandQueueTest : public ::testing::Test {
 protected:
  ~CommandQueueTest() override {
    if (!exited_) {
      drain();
      return;
    }
    // A switch-off left running past its bound still uses the fixture until it ends.
    settings_.release();
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!switched_off_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  }

  ConnectRequest request() const { return {"127.0.0.1", upstream_.port(), "user", "pass", "api.example.com"}; }

  // A connect through the queue; the future gives its port, or 0 when it failed.
  std::future<std::uint16_t> submit_connect() {
    auto port = std::make_shared<std::promise<std::uint16_t>>();
    auto future = port->get_future();
    state_->commands.submit(
        [this, port] { port->set_value(connect(*state_, request(), settings_).value_or(0)); });
    return future;
  }

  std::future<void> submit_disconnect() {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    state_->commands.submit([this, done] {
      (void)disconnect(*state_, settings_);
      done->set_value();
    });
    return future;
  }

  // Waits until every command submitted so far has ended.
  void drain() {
    std::promise<void> done;
    state_->commands.submit([&] { done.set_value(); });
    done.get_future().wait_for(WAIT_LIMIT);
  }

  // The exit's switch-off, as the exit handler queues it; true when it ended within its bounds.
  bool exit_within(std::chrono::milliseconds wait_bound, std::chrono::milliseconds own_bound = 5000ms) {
    exited_ = true;
    switched_off_ = false;
    return state_->commands.finish_with(
        [this] {
          switch_off_at_exit(*state_, settings_);
          switched_off_ = true;
        },
        wait_bound, own_bound);
  }

  std::optional<std::uint16_t> stored_port() {
    auto running = state_->running.lock();
    return *running ? std::optional((*running)->local_port) : std::nullopt;
  }

  FakeUpstream upstream_;
  RecordingSettings settings_;
  std::unique_ptr<AppState> state_ = std::make_unique<AppState>();
  bool exited_ = false;  // nothing queued runs any more
  std::atomic<bool> switched_off_ = false;
};

TEST_F(CommandQueueTest, TheExitWaitsForAConnectHeldInItsSettingsWriteThenSwitchesOff) {
  settings_.hold("enable");
  auto port = submit_connect();
  ASSERT_TRUE(settings_.wait_until_held());
  std::jthread release_soon([this] {
    std::this_thread::sleep_for(100ms);
    settings_.release();
  });

  exit_within(5000ms);
  ASSERT_EQ(port.wait_for(0s), std::future_status::ready);  // the connect ended before the switch-off
  const std::uint16_t local_port = port.get();
  EXPECT_EQ(settings_.calls(), (std::vector{enabled(local_port), disabled}));
  EXPECT_FALSE(is_connected(*state_));
  EXPECT_TRUE(becomes_refused(local_port));
}

TEST_F(CommandQueueTest, AnExitThatStopsWaitingLeavesTheSettingOffAndRunsNothingLater) {
  settings_.hold("enable");
  auto port = submit_connect();
  ASSERT_TRUE(settings_.wait_until_held());
  auto queued_before_exit = submit_disconnect();

  const auto started = std::chrono::steady_clock::now();
  exit_within(100ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(settings_.calls().back(), disabled);  // switched off while the connect is still held
  auto after_exit = submit_connect();

  settings_.release();  // the store lets go at last, and the connect writes the setting on again
  ASSERT_EQ(port.wait_for(WAIT_LIMIT), std::future_status::ready);
  const std::uint16_t local_port = port.get();
  // The late connect switched off once more; nothing queued before or after the exit ran.
  EXPECT_EQ(settings_.calls(), (std::vector{enabled(local_port), disabled, disabled}));
  EXPECT_FALSE(is_connected(*state_));
  EXPECT_TRUE(becomes_refused(local_port));
  EXPECT_FALSE(ran(after_exit));
  EXPECT_FALSE(ran(queued_before_exit));

  // What stays queued only holds on to the queue's own flags, never to the state: freeing the
  // state now leaves nothing to touch it (AddressSanitizer would catch it in its stage).
  state_.reset();
}

struct OverrunCase {
  const char* name;
  bool connect_outlasts_wait;  // so the switch-off runs where the exit is, not on the queue
  bool switch_off_ends_in_time;
};

// The exit waits 100 ms for the command in flight, then gives the switch-off 600 ms of its own,
// which is held in its settings write for 300 ms or for good.
TEST_F(CommandQueueTest, TheSwitchOffHasABoundOfItsOwnWhereverItRuns) {
  const OverrunCase cases[] = {
      {"on the queue, ending in time", false, true},
      {"on the queue, outlasting its bound", false, false},
      {"where the exit is, ending in time", true, true},
      {"where the exit is, outlasting its bound", true, false},
  };
  for (const OverrunCase& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = std::make_unique<AppState>();
    const std::size_t calls_before = settings_.calls().size();
    if (c.connect_outlasts_wait) settings_.hold("enable");
    settings_.hold("disable");
    auto port = submit_connect();
    if (!c.connect_outlasts_wait) {
      ASSERT_EQ(port.wait_for(WAIT_LIMIT), std::future_status::ready);
    }

    std::jthread release_in_time;
    if (c.switch_off_ends_in_time)
      release_in_time = std::jthread([this] {
        ASSERT_TRUE(settings_.wait_until_held("disable"));
        std::this_thread::sleep_for(300ms);
        settings_.release("disable");
      });
    const auto started = std::chrono::steady_clock::now();
    const bool ended = exit_within(100ms, 600ms);
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(ended, c.switch_off_ends_in_time);
    EXPECT_EQ(switched_off_, ended);  // never reported ended while still half-way
    EXPECT_GE(took, 300ms);           // it waited for the held switch-off
    EXPECT_LT(took, 1500ms);          // and no longer than both bounds
    release_in_time = {};

    settings_.release();
    ASSERT_EQ(port.wait_for(WAIT_LIMIT), std::future_status::ready);
    const std::uint16_t local_port = port.get();
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (!switched_off_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(switched_off_);
    // A connect overtaken by the exit switches off once more after its late write.
    const auto calls = settings_.calls();
    const std::vector<SettingsCall> expected =
        c.connect_outlasts_wait ? std::vector{enabled(local_port), disabled, disabled}
                                : std::vector{enabled(local_port), disabled};
    EXPECT_EQ(std::vector(calls.begin() + calls_before, calls.end()), expected);
    EXPECT_FALSE(is_connected(*state_));
    EXPECT_TRUE(becomes_refused(local_port));
  }
}

struct OverlapCase {
  const char* name;
  bool connect_first;
  const char* held;   // the first command's settings write, held until the second has come
  bool connected;     // the state of the command that came later
};

TEST_F(CommandQueueTest, OverlappingConnectAndDisconnectEndInTheLaterCommandsState) {
  const OverlapCase cases[] = {
      {"connect, then disconnect", true, "enable", false},
      {"disconnect, then connect", false, "disable", true},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = std::make_unique<AppState>();
    settings_.hold(c.held);
    std::future<std::uint16_t> port;
    std::future<void> disconnected;
    if (c.connect_first) {
      port = submit_connect();
      ASSERT_TRUE(settings_.wait_until_held());
      disconnected = submit_disconnect();
    } else {
      disconnected = submit_disconnect();
      ASSERT_TRUE(settings_.wait_until_held());
      port = submit_connect();
    }
    settings_.release();
    ASSERT_EQ(port.wait_for(WAIT_LIMIT), std::future_status::ready);
    ASSERT_EQ(disconnected.wait_for(WAIT_LIMIT), std::future_status::ready);

    const std::uint16_t local_port = port.get();
    EXPECT_EQ(is_connected(*state_), c.connected);
    EXPECT_EQ(settings_.calls().back(), c.connected ? enabled(local_port) : disabled);
    EXPECT_TRUE(c.connected ? accepts(local_port) : becomes_refused(local_port));
  }
}

TEST_F(CommandQueueTest, InterleavedCommandsFromSeveralThreadsEndConsistent) {
  constexpr int threads = 4;
  constexpr int per_thread = 12;
  std::vector<std::future<std::uint16_t>> ports;
  std::mutex ports_mutex;
  {
    std::latch start(threads);
    std::vector<std::jthread> submitters;
    for (int t = 0; t < threads; ++t) {
      submitters.emplace_back([&, t] {
        std::minstd_rand coin(t + 1);
        start.arrive_and_wait();
        for (int i = 0; i < per_thread; ++i) {
          if (coin() % 2) {
            auto port = submit_connect();
            std::scoped_lock lock(ports_mutex);
            ports.push_back(std::move(port));
          } else {
            (void)submit_disconnect();
          }
        }
      });
    }
  }
  drain();

  const auto stored = stored_port();
  const std::vector<SettingsCall> calls = settings_.calls();
  ASSERT_EQ(calls.size(), std::size_t(threads * per_thread));
  EXPECT_EQ(calls.back(), stored ? enabled(*stored) : disabled);
  std::set<std::uint16_t> listening;
  for (auto& port : ports) {
    ASSERT_EQ(port.wait_for(0s), std::future_status::ready);
    const std::uint16_t local_port = port.get();
    ASSERT_NE(local_port, 0);
    EXPECT_TRUE(local_port == stored || becomes_refused(local_port)) << local_port;
  }
  EXPECT_TRUE(!stored || accepts(*stored));
}

}  // namespace
}  // namespace brivane::test
