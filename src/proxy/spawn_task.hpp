#pragma once

#include <asio/awaitable.hpp>

namespace brivane::proxy {

// Starts `task` detached on the shared runtime, on a strand of its own: like one task of a
// work-stealing scheduler, it may move between worker threads at its waits, but no two of its
// steps run at once, so the sockets it owns are never used from two threads together.
void spawn_task(asio::awaitable<void> task);

}  // namespace brivane::proxy
