#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "pipeline_graph.h"
#include "setting_values.h"

namespace mivograph {

namespace {

// Ctrl-C and Ctrl-Break only set this event: the console's handler runs on a thread of its
// own, and the graph is stopped by the run loop on the main thread, as at end of stream.
HANDLE g_stopEvent = nullptr;

BOOL WINAPI OnConsoleCtrl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  // A second Ctrl-C goes to the system's handler, which ends the process: the way out of a
  // stop that does not finish.
  if (!g_stopEvent || WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0) return FALSE;
  SetEvent(g_stopEvent);
  return TRUE;
}

// The console handler for the length of a run, with the event it sets.
class StopOnCtrlC {
 public:
  StopOnCtrlC() {
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopEvent) Fail("cannot create an event");
    SetConsoleCtrlHandler(OnConsoleCtrl, TRUE);
  }
  ~StopOnCtrlC() {
    SetConsoleCtrlHandler(OnConsoleCtrl, FALSE);
    if (m_timer) DeleteTimerQueueTimer(nullptr, m_timer, INVALID_HANDLE_VALUE);
    CloseHandle(g_stopEvent);
    g_stopEvent = nullptr;
  }
  HANDLE Event() const { return g_stopEvent; }
  // --stop-after: sets the same event as Ctrl-C after that long, so tests go the same way.
  void After(double seconds) {
    if (seconds > 4e6) return;  // past any DWORD of milliseconds: never
    if (!CreateTimerQueueTimer(&m_timer, nullptr, Fire, nullptr, static_cast<DWORD>(seconds * 1000.0), 0,
                               WT_EXECUTEONLYONCE))
      Fail("cannot create a timer");
  }

 private:
  static VOID CALLBACK Fire(PVOID, BOOLEAN) { OnConsoleCtrl(CTRL_C_EVENT); }
  HANDLE m_timer = nullptr;
};

}  // namespace

int RunPipeline(const std::string& pipeline, const RunOptions& given, double stopAfter) {
  // Every run has the console handler, from before its files are opened: Ctrl-C stops the
  // graph and leaves its files complete (while it is still being built, as soon as it runs).
  StopOnCtrlC stop;
  PipelineGraph graph;
  graph.Create(ParsePipeline(pipeline), true);
  graph.Connect();
  if (stopAfter > 0) stop.After(stopAfter);
  RunOptions options = given;
  options.stopEvent = stop.Event();
  bool interrupted = graph.Run(options);
  if (!options.quiet) graph.PrintSummary(stdout);
  if (!interrupted) return kExitOk;
  fflush(stdout);
  fprintf(stderr, "mivograph: interrupted: the graph stopped after %.3f s of the run; its files are complete\n",
          graph.WallSeconds());
  return kExitInterrupted;
}

void RunPipeline(const std::string& pipeline, double timeoutSeconds, bool quiet, const std::string& propsElement,
                 bool stats) {
  RunOptions options;
  options.timeoutSeconds = timeoutSeconds;
  options.quiet = quiet;
  options.propsElement = propsElement;
  options.stats = stats;
  if (RunPipeline(pipeline, options, 0) == kExitInterrupted) throw Failure{kExitInterrupted, "interrupted"};
}

int CommandRun(const std::vector<std::string>& args) {
  std::string pipeline;
  RunOptions options;
  double stopAfter = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--props") {
      if (i + 1 >= args.size()) FailUsage("--props takes the name of a filter of the pipeline");
      options.propsElement = args[++i];
    } else if (args[i] == "--quiet") {
      options.quiet = true;
    } else if (args[i] == "--stats") {
      options.stats = true;
    } else if (args[i] == "--clock") {
      options.clock = true;
    } else if (args[i] == "--timeout" || args[i] == "--stop-after") {
      double value = 0;
      if (i + 1 >= args.size() || !ParseDouble(args[i + 1], &value) || value <= 0)
        FailUsage(args[i] + " takes a positive number of seconds");
      (args[i] == "--timeout" ? options.timeoutSeconds : stopAfter) = value;
      ++i;
    } else if (pipeline.empty()) {
      pipeline = args[i];
    } else {
      FailUsage("run takes the pipeline as one argument; quote it ('" + args[i] + "' is extra)");
    }
  }
  if (pipeline.empty()) FailUsage("run needs a PIPELINE");
  return RunPipeline(pipeline, options, stopAfter);
}

}  // namespace mivograph
