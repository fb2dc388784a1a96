#pragma once

#include <functional>

namespace brivane::shell::gtk {

// While it lives, a hang-up or error on the connection to the Wayland compositor runs
// `on_lost` on the main loop. GDK's own event source ends the process with _exit as soon as it
// meets the hang-up, so the watch runs at a higher priority than GDK's events: it sees the
// hang-up first, and `on_lost` is expected not to return. Does nothing on another display.
class WaylandLossWatch {
 public:
  explicit WaylandLossWatch(std::function<void()> on_lost);
  ~WaylandLossWatch();
  WaylandLossWatch(const WaylandLossWatch&) = delete;
  WaylandLossWatch& operator=(const WaylandLossWatch&) = delete;

 private:
  std::function<void()> on_lost_;
  unsigned source_ = 0;
};

}  // namespace brivane::shell::gtk
