#include "shell/gtk/display_loss.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

namespace brivane::shell::gtk {
namespace {

std::function<void()> last_words;
XIOErrorHandler earlier_handler = nullptr;

[[noreturn]] void end_without_display() {
  if (last_words) last_words();
  std::fflush(nullptr);
  // Nothing is destroyed: the runtime's threads may still use what destroying would free.
  _exit(display_lost_exit_code);
}

int on_x_display_lost(Display*) { end_without_display(); }

}  // namespace

DisplayLossHook::DisplayLossHook(std::function<void()> words) : wayland_(end_without_display) {
  last_words = std::move(words);
  earlier_handler = XSetIOErrorHandler(on_x_display_lost);
}

DisplayLossHook::~DisplayLossHook() {
  XSetIOErrorHandler(earlier_handler);
  last_words = nullptr;
}

}  // namespace brivane::shell::gtk
