#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/command_table.hpp"
#include "app/exit_handler.hpp"
#include "app/startup_thread.hpp"
#include "app/tray_setup.hpp"
#include "config/build_context.hpp"
#include "config/permissions.hpp"
#include "config/ui_files.hpp"
#include "connection/app_state.hpp"
#include "runtime/process_deadline.hpp"
#include "runtime/runtime.hpp"
#include "shell/gtk/first_copy.hpp"
#include "shell/gtk/launch_url.hpp"
#include "shell/host/builder.hpp"
#include "shell/opener/opener_plugin.hpp"

namespace {

constexpr int fatal_exit_code = 101;

// How long the end of the program waits for the runtime's threads once the exit has switched off,
// and how long it may take in all, destroying the shell included.
constexpr std::chrono::milliseconds threads_stop_bound{2000};
constexpr std::chrono::milliseconds end_bound{3000};

// The compiled configuration, built on its own thread with a large stack while main waits.
brivane::shell::AppContext build_context_or_exit() {
  std::optional<std::expected<brivane::shell::AppContext, std::string>> built;
  const bool ran = brivane::run_on_new_thread(brivane::startup_stack_bytes, [&] {
    built = brivane::config::context_thread_body(brivane::generated::ui_files(),
                                                 std::make_shared<const brivane::shell::PermissionTables>(
                                                     brivane::config::build_permission_tables()));
  });
  if (!ran || !built) std::exit(fatal_exit_code);
  if (!*built) {
    std::fprintf(stderr, "could not build the application configuration: %s\n", built->error().c_str());
    std::exit(fatal_exit_code);
  }
  return std::move(**built);
}

}  // namespace

int main() {
  using namespace brivane;
  shell::Builder builder;
  builder.plugin(shell::opener::make_opener_plugin(shell::gtk::launch_default_for_uri))
      .manage<AppState>()
      .invoke_handler(dispatch_command)
      .setup(setup_tray);
  auto context = build_context_or_exit();
  // A later start in the session hands over to the copy already running and ends before it
  // makes a window, a tray icon or a change of its own.
  const auto first_copy = shell::gtk::FirstCopy::claim(context.config.identifier);
  if (!first_copy) return 0;
  auto app = std::move(builder).build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "error while running Brivane: %s\n", app.error().c_str());
    return fatal_exit_code;
  }
  first_copy->on_later_start([&handle = (*app)->handle()] {
    if (auto window = handle.webview_window("main")) window->present();
  });
  const int status =
      (*app)->run([](shell::AppHandle& handle, shell::RunEvent event) { handle_app_event(handle, event); });
  // Whatever the rest waits on (a frozen session bus, a settings store), the process ends in time.
  runtime::end_process_after(end_bound, status);
  // No task may outlive the state and the shell it uses, so the runtime's threads end first. A task
  // stuck in a call that never returns leaves the process to end without destroying anything.
  if (!runtime::stop_threads(threads_stop_bound)) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
