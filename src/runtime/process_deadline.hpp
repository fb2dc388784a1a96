#pragma once

#include <chrono>

namespace brivane::runtime {

// Ends the process with `status` once `bound` has passed, unless it has ended by itself before:
// for the end of the program, where destroying the shell and the runtime could wait on a frozen
// session bus or settings store. Nothing is destroyed and nothing flushed then, since a thread
// stuck in such a call may hold what either would take.
void end_process_after(std::chrono::milliseconds bound, int status);

}  // namespace brivane::runtime
