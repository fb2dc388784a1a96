#pragma once

// The floor of what a relay with copy buffers of a given size costs per byte: one thread that
// moves the stream origin's bytes to a local sink in blocking recv/send pairs of at most
// `chunk` bytes, with no event loop, no threads to hand over to and no proxy logic.

#include <cstddef>
#include <cstdint>

namespace bench {

// Prints "mbps=... cpu_per_gib=..." for `seconds` of copying; the CPU is the copying
// thread's alone. Gives the exit status.
int run_copy_loop(std::uint16_t stream_port, std::size_t chunk, double seconds);

}  // namespace bench
