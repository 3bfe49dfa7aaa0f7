/*
 * Drives one graph through its cycles on the calling thread while a JobThread calls the filter's
 * settings, and collects the figures. The cycle's number alone picks what the cycle does, so every
 * run goes through the same order. The grabbers' counters run on over all cycles, so a cycle
 * compares them with their values at its own start. A step that fails inside the loop leaves it
 * but still reaches the release and the final figures; a failure to build returns at once.
 */
#include "stress_cycles.h"

#include <psapi.h>

#include <cstdio>

#include "bounded_calls.h"

namespace mivo_test {

namespace {

// Far beyond the watchdog's bound: the watchdog names a step that waits too long.
constexpr DWORD kWaitMs = 600000;
// A graph that delivers nothing through our filter is broken already; a few more cycles still
// try its Stop, more would only take time (such runs are slow to complete).
constexpr int kMostEmptyRuns = 10;

enum class CycleKind { ToTheEnd, StopAtEndOfStream, StopMidRun, SeekWhileRunning };

// Cycles count from 1, so the order is to the end, seek while running, stop at end of stream, stop
// mid-run, then again. The first cycle is thus a complete run, and fewer than four cycles leave
// some kinds untried.
CycleKind KindOf(int cycle) {
  switch (cycle % 4) {
    case 0:
      return CycleKind::StopMidRun;
    case 1:
      return CycleKind::ToTheEnd;
    case 2:
      return CycleKind::SeekWhileRunning;
    default:
      return CycleKind::StopAtEndOfStream;
  }
}

const char* StopStepName(CycleKind kind) {
  switch (kind) {
    case CycleKind::StopAtEndOfStream:
      return "Stop as the end of stream passes";
    case CycleKind::StopMidRun:
      return "Stop in the middle of a run";
    case CycleKind::SeekWhileRunning:
      return "Stop after EC_COMPLETE of a seek while running";
    default:
      return "Stop after EC_COMPLETE";
  }
}

std::string Hex(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

}  // namespace

// Returns 0 when the query fails, so a 0 in the figures means that nothing was measured.
SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters))
    return 0;
  // Both are the process's committed private memory; Wine fills only PagefileUsage.
  return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

bool RunCycles(const StressGraph& graph, const std::wstring& mediumPath, int cycles, StepWatchdog& watchdog,
               std::atomic<int>& cyclesDone, CycleFigures* figures, std::string* failure) {
  using Step = StepWatchdog::Step;
  const DWORD began = GetTickCount();
  std::string prefix = std::string(graph.name) + ": ";
  // Reads prefix by reference, so the message names the cycle under way. It returns false so that
  // a caller can return it or assign it to ok.
  auto fail = [&](const std::string& step, HRESULT hr) {
    *failure = prefix + step + " returned " + Hex(hr);
    return false;
  };

  // Declared before platform so that, on an early return, platform is destroyed first and our
  // reference to the filter goes last.
  ComPtr<IBaseFilter> owned;
  PlatformGraph platform;
  {
    Step step(watchdog, prefix + "build the graph");
    if (graph.clsid) {
      HRESULT hr = CreateBesideExe(*graph.clsid, IID_IBaseFilter, owned.ReleaseAndGetVoidAddress());
      if (FAILED(hr)) return fail("create the filter", hr);
    }
    const char* failedStep = nullptr;
    HRESULT hr = platform.Build(mediumPath, graph.medium, owned.Get(), &failedStep);
    if (FAILED(hr)) return fail(std::string("build the graph: ") + failedStep, hr);
  }
  IBaseFilter* const filter = owned.Get();  // unowned, for the cycles' threads; owned outlives them
  bool ok = true;
  {
    // This scope ends before the release below. The destructor waits for a job still posted, even
    // after a break, so no job uses the unowned filter pointer once owned is reset.
    JobThread settings;
    for (int cycle = 1; cycle <= cycles && ok; ++cycle) {
      const CycleKind kind = KindOf(cycle);
      prefix = std::string(graph.name) + " cycle " + std::to_string(cycle) + ": ";
      // A cycle that stopped early may leave an EC_COMPLETE behind, which this cycle's wait could
      // take for its own.
      platform.DropEvents();
      const long afterAtStart = platform.after.Count();
      const long beforeAtStart = platform.before.Count();
      HRESULT hr;
      {
        Step step(watchdog, prefix + "Run");
        hr = platform.Run();
      }
      if (FAILED(hr)) {
        ok = fail("Run", hr);
        break;
      }
      if (filter) {
        // prefix and cycle are copied because the loop changes them; watchdog and graph outlive
        // the thread and are held by reference.
        settings.Post([&watchdog, &graph, filter, prefix, cycle] {
          Step step(watchdog, prefix + "settings called from another thread");
          TouchSettings(graph, filter, cycle);
        });
      }
      if (kind == CycleKind::StopAtEndOfStream) {
        Step step(watchdog, prefix + "wait for the last sample at the first grabber");
        platform.before.WaitForCount(beforeAtStart + kShortMediumSamples, kWaitMs);
      }
      if (kind == CycleKind::StopMidRun || kind == CycleKind::SeekWhileRunning) {
        Step step(watchdog, prefix + "wait for a sample at the second grabber");
        // Completion ends this wait too, or a run that delivers nothing would sit here until the
        // watchdog ended the process.
        platform.WaitForSampleAfterOrCompletion(afterAtStart + 1, kWaitMs);
      }
      if (kind == CycleKind::SeekWhileRunning) {
        Step step(watchdog, prefix + "seek to zero while running");
        hr = platform.SeekToZero();
        if (FAILED(hr)) {
          ok = fail("seek to zero while running", hr);
          break;
        }
      }
      if (kind == CycleKind::ToTheEnd || kind == CycleKind::SeekWhileRunning) {
        Step step(watchdog, prefix + "wait for EC_COMPLETE");
        hr = platform.WaitForCompletion(kWaitMs);
        if (hr != S_OK) {
          ok = fail("wait for EC_COMPLETE", hr);
          break;
        }
        // Only runs that completed are judged; one that was stopped early may rightly have
        // delivered nothing.
        if (platform.after.Count() == afterAtStart) ++figures->emptyRuns;
      }
      {
        Step step(watchdog, prefix + StopStepName(kind));
        hr = platform.Stop();
      }
      if (FAILED(hr)) {
        ok = fail(StopStepName(kind), hr);
        break;
      }
      if (filter) {
        Step step(watchdog, prefix + "wait for the settings thread");
        // Each cycle posts one job, so after cycle n the total done must be n. Waiting after Stop
        // lets the job overlap the run and the Stop, but not the seek or the disconnection.
        settings.WaitDone(static_cast<size_t>(cycle), kWaitMs);
      }
      {
        Step step(watchdog, prefix + "seek to zero");
        hr = platform.SeekToZero();
      }
      if (FAILED(hr)) {
        ok = fail("seek to zero", hr);
        break;
      }
      // Cycles 5, 15, 25 and so on, which alternate between runs to the end and stops at end of
      // stream. The graph is stopped here, as DirectShow requires for disconnecting pins.
      if (filter && cycle % 10 == 5) {
        {
          Step step(watchdog, prefix + "disconnect the filter");
          hr = platform.DisconnectFilter();
        }
        if (FAILED(hr)) {
          ok = fail("disconnect the filter", hr);
          break;
        }
        {
          Step step(watchdog, prefix + "reconnect the filter");
          hr = platform.ConnectFilter();
        }
        if (FAILED(hr)) {
          ok = fail("reconnect the filter", hr);
          break;
        }
      }
      // Taken after a whole cycle, so what is allocated once at the start does not show as growth.
      if (cycle == 1) figures->privateAfterFirst = PrivateBytes();
      cyclesDone = cycle;
      figures->cycles = cycle;
      // If every run is empty, two cycles in four count, and the tenth is cycle 18.
      if (figures->emptyRuns >= kMostEmptyRuns) break;
    }
    figures->privateAfterLast = PrivateBytes();
    figures->samplesAfter = platform.after.Count();
  }
  // One empty run is enough to fail, but an earlier step's failure keeps its own message.
  if (ok && figures->emptyRuns > 0) {
    *failure = std::string(graph.name) + ": " + std::to_string(figures->emptyRuns) +
               " runs completed with no sample at the second grabber";
    ok = false;
  }
  {
    Step step(watchdog, std::string(graph.name) + ": release the graph");
    platform.Release();
    owned.Reset();
  }
  // The unsigned difference stays right when the tick count wraps. The slowest step is taken last
  // so that the release can be it.
  figures->seconds = (GetTickCount() - began) / 1000.0;
  figures->slowestStep = watchdog.TakeSlowestStep(&figures->slowestMs);
  return ok;
}

}  // namespace mivo_test
