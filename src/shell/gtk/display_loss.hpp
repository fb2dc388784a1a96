#pragma once

#include <functional>

#include "shell/gtk/wayland_loss.hpp"

namespace brivane::shell::gtk {

// The exit status when the display went away.
inline constexpr int display_lost_exit_code = 1;

// While it lives, a lost connection to the display, an X server or a Wayland compositor, runs
// `last_words` on the thread that met the loss, then ends the process with
// display_lost_exit_code. Xlib ends the process once its handler returns, and GTK's own handlers
// end it at once, so these hooks are the only places left to act.
class DisplayLossHook {
 public:
  explicit DisplayLossHook(std::function<void()> last_words);
  ~DisplayLossHook();
  DisplayLossHook(const DisplayLossHook&) = delete;
  DisplayLossHook& operator=(const DisplayLossHook&) = delete;

 private:
  WaylandLossWatch wayland_;
};

}  // namespace brivane::shell::gtk
