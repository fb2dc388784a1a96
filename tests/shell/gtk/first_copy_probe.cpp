// A process that claims the one copy as the program does, for first_copy_test. It prints
// "first" or "second"; a first copy then prints "shown" each time a later start hands over, and
// ends when its standard input closes.
#include <glib-unix.h>

#include <cstdio>
#include <memory>

#include "shell/gtk/first_copy.hpp"

namespace {

gboolean on_input_closed(gint, GIOCondition, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto first = brivane::shell::gtk::FirstCopy::claim(argv[1]);
  if (!first) {
    say("second");
    return 0;
  }
  first->on_later_start([] { say("shown"); });
  say("first");
  const std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, false),
                                                                     g_main_loop_unref);
  g_unix_fd_add(0, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input_closed, loop.get());
  g_main_loop_run(loop.get());
  return 0;
}
