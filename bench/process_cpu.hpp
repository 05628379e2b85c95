// The CPU time a process has used so far, every thread of it counted (SDL's audio thread and
// threads that have already ended too), for the benchmarks that run the program beside them.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <optional>

// Seconds of the process's CPU-time clock; nothing once it cannot be read (the process ended).
inline std::optional<double> process_cpu_seconds(pid_t pid) {
  clockid_t clock;
  timespec time{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0)
    return std::nullopt;
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}
