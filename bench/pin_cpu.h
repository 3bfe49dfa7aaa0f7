#pragma once
// Keeps a benchmark on one CPU for the whole run. On the shared virtual machines we measure on,
// CPUs differ by up to 1.8x in load-heavy loops for minutes at a time, so a run that migrates
// mixes two machines in one table. MIVO_BENCH_CPU picks the CPU; otherwise the one it started on.
#include <sched.h>

#include <cstdlib>

// The CPU the process now runs on alone, or -1 when it could not be pinned.
inline int pin_to_one_cpu() {
  const char* chosen = std::getenv("MIVO_BENCH_CPU");
  const int cpu = chosen && *chosen ? std::atoi(chosen) : sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}
