#pragma once

// CPU time and memory of a process and all its descendants, read from /proc.

#include <sys/types.h>

#include <vector>

namespace bench {

// The process itself and every live descendant (squid's workers and helpers, for example).
std::vector<pid_t> process_tree(pid_t root);

// User plus system CPU seconds of all threads of the processes (utime + stime of
// /proc/PID/stat; threads are summed into their process by the kernel).
double cpu_seconds(const std::vector<pid_t>& processes);

// Proportional set size in kB (Pss of /proc/PID/smaps_rollup), summed over the processes:
// pages shared between them (squid's workers) are counted once in total.
long pss_kb(const std::vector<pid_t>& processes);

// Private data mappings in kB (VmData of /proc/PID/status), summed: what the processes have
// allocated, touched or not.
long data_kb(const std::vector<pid_t>& processes);

}  // namespace bench
