#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <memory>
#include <utility>

namespace brivane::proxy {

namespace detail {
struct StopState;
}

// The sending end of a one-shot stop channel. Move-only. Sending never waits; destroying a
// sender that has not sent closes the channel, which the receiver treats like a sent value.
class StopSender {
 public:
  StopSender() = default;  // an empty sender: already used, or never made
  StopSender(StopSender&&) noexcept = default;
  StopSender& operator=(StopSender&&) noexcept;
  ~StopSender();

  bool empty() const { return !state_; }

  // Sends the one stop value and empties the sender. False, without waiting, when the
  // receiving end is gone or the sender was empty.
  bool send();

 private:
  friend std::pair<StopSender, class StopReceiver> make_stop_channel(const asio::any_io_executor& home);
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  void close();
  std::shared_ptr<detail::StopState> state_;
};

// The receiving end, owned by one accept loop.
class StopReceiver {
 public:
  StopReceiver(StopReceiver&&) noexcept = default;
  StopReceiver& operator=(StopReceiver&&) noexcept = default;
  ~StopReceiver();

  // Completes once the value is sent or the sender is destroyed (at once if that already
  // happened). One wait at a time.
  asio::awaitable<void> wait();

 private:
  friend std::pair<StopSender, StopReceiver> make_stop_channel(const asio::any_io_executor& home);
  explicit StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::StopState> state_;
};

// A channel kept on `home`, which should be the context the receiver waits on: a wait left
// pending at exit then goes with that context, together with the rest of its loop.
std::pair<StopSender, StopReceiver> make_stop_channel(const asio::any_io_executor& home);

// A channel kept on the shared runtime.
std::pair<StopSender, StopReceiver> make_stop_channel();

}  // namespace brivane::proxy
