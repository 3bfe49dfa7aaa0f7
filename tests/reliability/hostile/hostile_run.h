// A run of cases against one filter: the rig started, cases first..first+count-1 in batches with a
// probe after each, the rig stopped and DllCanUnloadNow asked. Shared by the command line and
// the short form in make test.
#pragma once
#include <cstdint>
#include <string>

#include "hostile_rig.h"

namespace mivo_test {

struct HostileRunResult {
  HostileTally tally;
  bool started = false;
  std::string startError;
  HRESULT unload = E_FAIL;  // DllCanUnloadNow once everything is released
  double seconds = 0;
};

HostileRunResult RunHostileCases(const HostileFilter& filter, uint64_t seed, uint64_t first, uint64_t count,
                                 uint64_t batch, StepWatchdog* watchdog);

}  // namespace mivo_test
