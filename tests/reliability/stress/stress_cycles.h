// One graph's stress cycles: run to the end, stop, seek to zero, run again. In turn, a cycle
// waits for EC_COMPLETE, or stops as the parser's last sample passes the first grabber (so the
// end of stream is on its way through our filter), or stops in the middle of the run, or seeks
// while running. Our filter's settings are touched from another thread in every cycle, and the
// filter is disconnected and reconnected every tenth cycle. Every step is named to the watchdog.
#pragma once
#include <atomic>
#include <string>

#include "step_watchdog.h"
#include "stress_graphs.h"

namespace mivo_test {

struct CycleFigures {
  int cycles = 0;
  long samplesAfter = 0;         // through the grabber after our filter, all cycles
  int emptyRuns = 0;             // runs that completed with no sample after our filter
  SIZE_T privateAfterFirst = 0;  // the process's private bytes after the first cycle
  SIZE_T privateAfterLast = 0;
  double seconds = 0;
  std::string slowestStep;  // the longest step of all cycles, and its time
  DWORD slowestMs = 0;
};

// False with *failure set when a step returned a failure, or when runs completed with nothing
// delivered through our filter (the cycles go on for a few such runs, so Stop is still tried);
// a hang never returns.
bool RunCycles(const StressGraph& graph, const std::wstring& mediumPath, int cycles, StepWatchdog& watchdog,
               std::atomic<int>& cyclesDone, CycleFigures* figures, std::string* failure);

SIZE_T PrivateBytes();

}  // namespace mivo_test
