#include "hostile_run.h"

#include <chrono>

#include "mivo_module.h"

namespace mivo_test {

HostileRunResult RunHostileCases(const HostileFilter& filter, uint64_t seed, uint64_t first, uint64_t count,
                                 uint64_t batch, StepWatchdog* watchdog) {
  HostileRunResult result;
  const auto began = std::chrono::steady_clock::now();
  {
    HostileRig rig(filter, seed, watchdog);
    {
      StepWatchdog::Step step(*watchdog, std::string("start ") + filter.name);
      result.started = rig.Start(&result.startError);
    }
    for (uint64_t i = first; result.started && i < first + count; ++i) {
      {
        StepWatchdog::Step step(
            *watchdog, std::string(filter.name) + " seed " + std::to_string(seed) + " case " + std::to_string(i));
        rig.RunCase(i, &result.tally);
      }
      if ((i - first + 1) % batch == 0 || i + 1 == first + count) {
        StepWatchdog::Step step(*watchdog, std::string(filter.name) + " seed " + std::to_string(seed) +
                                               " probe after case " + std::to_string(i));
        // A filter that no longer streams would fail every later probe too: one finding is enough.
        if (!rig.Probe(i, &result.tally)) break;
      }
    }
    StepWatchdog::Step step(*watchdog, std::string("stop ") + filter.name);
    rig.Stop();
    result.tally.passedOn = rig.PassedOnAtStop();
  }
  result.unload = CanUnloadNowBesideExe();
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return result;
}

}  // namespace mivo_test
