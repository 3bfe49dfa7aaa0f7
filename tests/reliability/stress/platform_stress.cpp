// Cycles a graph of the platform's filters around one of ours (see stress_cycles.h), in one
// process or in several at once, and prints times and counts, one line per graph and process:
//   graph=NAME result=ok|hang|crash|failed cycles=N samples=N empty_runs=N private_first=B private_last=B
//   seconds=S slowest_ms=MS slowest="STEP" [unload=0xHR] [detail=TEXT]
// A step that outlasts its bound ends its process with a "hang" line naming the step.
//
//   platform_stress GRAPH [--cycles N] [--processes P] [--baseline] [--bound-ms MS]
// --baseline runs the same graph without our filter first, in the same process.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media_types.h"
#include "mivo_module.h"
#include "step_watchdog.h"
#include "stress_cycles.h"
#include "stress_graphs.h"

using namespace mivo_test;

namespace {

// The defaults hold for whatever the command line leaves out. Once Parse has returned true, graph
// is not null and the numbers are in range, so the code after it does not check them again.
struct Options {
  const StressGraph* graph = nullptr;
  int cycles = 100;
  int processes = 1;
  bool baseline = false;
  DWORD boundMs = 30000;
  std::string report;  // a worker's report file; empty: standard output
};

// The graph's name must come first. An option that takes a value matches only when another
// argument follows it, so a trailing "--cycles" falls through to the last branch and is refused
// like an unknown option.
bool Parse(int argc, char** argv, Options* o) {
  if (argc < 2 || !(o->graph = FindStressGraph(argv[1]))) return false;
  for (int i = 2; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!strcmp(argv[i], "--cycles") && more)
      o->cycles = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--processes") && more)
      o->processes = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--bound-ms") && more)
      o->boundMs = static_cast<DWORD>(atol(argv[++i]));
    else if (!strcmp(argv[i], "--report") && more)
      o->report = argv[++i];
    else if (!strcmp(argv[i], "--baseline"))
      o->baseline = true;
    else
      return false;
  }
  // atoi gives 0 for text that is not a number, so "--cycles abc" is refused here along with zero.
  return o->cycles > 0 && o->processes > 0 && o->processes <= MAXIMUM_WAIT_OBJECTS && o->boundMs > 0;
}

// Lines go to the report file, appended and flushed at once: a hang may end the process next.
void Emit(const Options& o, const std::string& line) {
  if (o.report.empty()) {
    printf("%s\n", line.c_str());
    fflush(stdout);
    return;
  }
  // Append mode keeps the baseline's line when the filter's line follows it. If the file cannot be
  // opened the line is dropped, and the parent, finding no line in the report, prints one of its
  // own from the exit code.
  FILE* f = fopen(o.report.c_str(), "a");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

std::string FiguresLine(const StressGraph& g, const char* result, const CycleFigures& f) {
  char text[256];
  snprintf(text, sizeof text,
           "graph=%s result=%s cycles=%d samples=%ld empty_runs=%d private_first=%lu private_last=%lu "
           "seconds=%.1f "
           "slowest_ms=%lu",
           g.name, result, f.cycles, f.samplesAfter, f.emptyRuns, static_cast<unsigned long>(f.privateAfterFirst),
           static_cast<unsigned long>(f.privateAfterLast), f.seconds, static_cast<unsigned long>(f.slowestMs));
  // The step's name is added outside the fixed buffer because its length is not bounded here;
  // snprintf would cut it at 255 characters.
  return text + std::string(" slowest=\"") + f.slowestStep + "\"";
}

int RunWorker(const Options& o) {
  ComInit com;
  // RunCycles stores the number of each cycle it completes, so a hang in cycle 8 is reported with
  // cycles=7.
  std::atomic<int> cyclesDone{0};
  // The hang callback holds this by reference, so its line names the graph that is running at that
  // moment, the baseline or the filter's.
  const StressGraph* current = o.graph;
  StepWatchdog watchdog(o.boundMs, [&](const char* what, const std::string& detail) {
    Emit(o, "graph=" + std::string(current->name) + " result=" + what + " cycles=" + std::to_string(cyclesDone.load()) +
                " detail=" + detail);
  });
  // The process id in the name gives each of several workers its own medium to read and delete.
  const std::wstring path = TempFilePath(
      (L"mivo_stress_" + std::to_wstring(GetCurrentProcessId()) + (o.graph->medium == Medium::Wave ? L".wav" : L".avi"))
          .c_str());
  if (!WriteShortMedium(o.graph->medium, path)) {
    Emit(o, "graph=" + std::string(o.graph->name) + " result=failed cycles=0 detail=cannot write the medium");
    return 1;
  }
  bool ok = true;
  std::vector<const StressGraph*> graphs;
  // A graph with no clsid is itself a baseline, so it is not run twice. The baseline goes first,
  // before this process has created our filter.
  if (o.baseline && o.graph->clsid) graphs.push_back(&BaselineFor(*o.graph));
  graphs.push_back(o.graph);
  for (const StressGraph* g : graphs) {
    current = g;
    // Without this reset, a hang early in the second graph would be reported with the first
    // graph's cycles.
    cyclesDone = 0;
    CycleFigures figures;
    std::string failure;
    const bool passed = RunCycles(*g, path, o.cycles, watchdog, cyclesDone, &figures, &failure);
    std::string line = FiguresLine(*g, passed ? "ok" : "failed", figures);
    // RunCycles has released the graph and the filter by now, so S_OK is expected. Any other code,
    // S_FALSE included, makes the worker exit with 1, while the line keeps the result of the
    // cycles themselves and shows the code after unload=.
    if (g->clsid) {
      StepWatchdog::Step step(watchdog, std::string(g->name) + ": DllCanUnloadNow");
      const HRESULT unload = CanUnloadNowBesideExe();
      char text[32];
      snprintf(text, sizeof text, " unload=0x%08lx", static_cast<unsigned long>(unload));
      line += text;
      if (unload != S_OK) ok = false;
    }
    if (!passed) line += " detail=" + failure;
    Emit(o, line);
    // A baseline that fails ends the worker here, so the filter's graph is then not run.
    if (!passed) {
      ok = false;
      break;
    }
  }
  DeleteFileW(path.c_str());
  return ok ? 0 : 1;
}

// Codes 0 and 1 are what RunWorker returns. A code not listed here, such as 0xC0000005 for an
// access violation, counts as a crash.
std::string ResultOfExit(DWORD code) {
  switch (code) {
    case 0:
      return "ok";
    case 1:
      return "failed";
    case kExitHang:
      return "hang";
    default:
      return "crash";
  }
}

// Starts the workers, waits for them, prints their lines and a summary line.
int RunParent(const Options& o, int argc, char** argv) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring args;
  // Everything is passed on except --processes and its value. A worker then keeps the default of
  // one process and runs the graph itself; with the option left in, it would start workers of its
  // own.
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--processes")) {
      ++i;
      continue;
    }
    args += L" " + std::wstring(argv[i], argv[i] + strlen(argv[i]));
  }
  std::vector<PROCESS_INFORMATION> workers;
  std::vector<std::string> reports;
  for (int k = 0; k < o.processes; ++k) {
    char report[MAX_PATH];
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    snprintf(report, sizeof report, "%smivo_stress_%s_%lu_%d.txt", temp, o.graph->name,
             static_cast<unsigned long>(GetCurrentProcessId()), k);
    // Emit appends, so a file left under this name by an earlier process with the same id would
    // mix its lines into this report.
    DeleteFileA(report);
    reports.push_back(report);
    std::wstring command = L"\"" + std::wstring(exe) + L"\"" + args + L" --report \"" +
                           std::wstring(report, report + strlen(report)) + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(exe, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      fprintf(stderr, "cannot start worker %d: error %lu\n", k, GetLastError());
      return 1;
    }
    CloseHandle(pi.hThread);
    workers.push_back(pi);
  }
  // Each worker ends itself on a hang; this bound only catches a worker whose watchdog is stuck.
  const DWORD bound = o.boundMs * 2 + static_cast<DWORD>(o.cycles) * 2000 * (o.baseline ? 2 : 1);
  int hangs = 0, crashes = 0, failures = 0, cycles = 0;
  for (int k = 0; k < o.processes; ++k) {
    DWORD code = 0;
    // The bound starts afresh for each worker, and workers are waited for in order. With 100
    // cycles and a 30000 ms step bound it is 60000 + 200000 = 260000 ms, or 460000 ms with a
    // baseline.
    if (WaitForSingleObject(workers[k].hProcess, bound) != WAIT_OBJECT_0) {
      // TerminateProcess only requests the end. Without the second wait, GetExitCodeProcess could
      // still give STILL_ACTIVE, which would be counted as a crash and not as a hang.
      TerminateProcess(workers[k].hProcess, kExitHang);
      WaitForSingleObject(workers[k].hProcess, INFINITE);
      printf("process %d: graph=%s result=hang detail=the worker's watchdog did not end it\n", k, o.graph->name);
    }
    GetExitCodeProcess(workers[k].hProcess, &code);
    CloseHandle(workers[k].hProcess);
    std::ifstream in(reports[k]);
    std::string line;
    bool any = false;
    while (std::getline(in, line)) {
      any = true;
      printf("process %d: %s\n", k, line.c_str());
      // Only the graph that was asked for is summed, not its baseline; the space after the name
      // keeps out longer names that begin the same way. The 8 skips " cycles=", so " cycles=100
      // samples=" adds 100.
      if (line.find("graph=" + std::string(o.graph->name) + " ") == 0) {
        const size_t at = line.find(" cycles=");
        if (at != std::string::npos) cycles += atoi(line.c_str() + at + 8);
      }
    }
    // Windows would refuse to delete the report while this stream still has it open.
    in.close();
    DeleteFileA(reports[k].c_str());
    const std::string result = ResultOfExit(code);
    // A crash leaves no line for the graph it hit, though a baseline's line may be there, so the
    // exit code is printed in either case.
    if (!any || result == "crash")
      printf("process %d: graph=%s result=%s exit=0x%08lx\n", k, o.graph->name, result.c_str(),
             static_cast<unsigned long>(code));
    if (result == "hang")
      ++hangs;
    else if (result == "crash")
      ++crashes;
    else if (result == "failed")
      ++failures;
  }
  printf("summary graph=%s processes=%d cycles=%d hangs=%d crashes=%d failures=%d\n", o.graph->name, o.processes,
         cycles, hangs, crashes, failures);
  fflush(stdout);
  return hangs + crashes + failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    fprintf(stderr,
            "usage: platform_stress GRAPH [--cycles N] [--processes P] [--baseline] [--bound-ms MS]\n"
            "graphs: %s\n",
            StressGraphNames().c_str());
    // 2 marks a usage error, apart from the 0 and 1 of a run.
    return 2;
  }
  // With more than one process, this one only starts and collects the workers and runs no graph
  // itself.
  return o.processes > 1 ? RunParent(o, argc, argv) : RunWorker(o);
}
