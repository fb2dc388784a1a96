#pragma once

#include <chrono>

#include "shell/host/application.hpp"
#include "system_proxy/system_proxy.hpp"

namespace brivane {

// How long the exit waits for a connection command in flight, and then how long the switch-off
// may take: a settings store or session bus that hangs must not keep the program from ending.
inline constexpr std::chrono::milliseconds exit_wait_bound{5000};
inline constexpr std::chrono::milliseconds switch_off_bound{5000};

// On the Exit event alone: once the connection commands that came before it have ended (or
// `wait_bound` has passed), stops a running proxy and switches the system proxy off, whatever
// that answers, and waits up to `own_bound` for that to end. No connection command changes
// anything afterwards. A switch-off that outlasts its bound is left running; the end of the
// program then finds that thread stuck and ends the process without destroying anything.
void handle_app_event(shell::AppHandle& app, shell::RunEvent event,
                      const system_proxy::SystemProxy& settings = system_proxy::platform_system_proxy(),
                      std::chrono::milliseconds wait_bound = exit_wait_bound,
                      std::chrono::milliseconds own_bound = switch_off_bound);

}  // namespace brivane
