#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

namespace brivane::shell {

// The shared asynchronous runtime: one io_context run by a pool of worker threads (at least
// two), created on first use and stopped when the process ends.
asio::io_context& runtime();

// Starts a task on the shared runtime and lets it go: nobody waits for it or learns its end.
void spawn_detached(asio::awaitable<void> task);

// Beside the shared io_context, the runtime keeps as many single-threaded io_contexts, each run
// by one thread of its own, for work that moves many small steps (a relay): kept on one thread,
// its steps wake no other thread. Gives the next of them in turn.
asio::io_context& next_single_threaded_context();

}  // namespace brivane::shell
