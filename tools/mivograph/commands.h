// mivograph's commands; each returns the process exit code or throws a Failure.
#pragma once
#include <string>
#include <vector>

namespace mivograph {

int CommandRegister(bool registering);
int CommandList();
// The filter's settings table for its docs page (list --settings-markdown NAME, left out of help).
int CommandSettingsTable(const std::string& name);
int CommandInspect(const std::string& what);
int CommandRun(const std::vector<std::string>& args);
int CommandDemo(const std::string& dir);
int CommandProps(const std::string& name);
void PrintElementHelp();

// Builds, connects and runs one pipeline, with the summary unless quiet; with stats, a line of
// every library filter's counters each second.
void RunPipeline(const std::string& pipeline, double timeoutSeconds, bool quiet, const std::string& propsElement = "",
                 bool stats = false);
struct RunOptions;
// The same with every option of run; stopAfter > 0 stops it as Ctrl-C does after that long (a
// test's hook). Returns the exit code: kExitOk, or kExitInterrupted once stopped that way.
int RunPipeline(const std::string& pipeline, const RunOptions& options, double stopAfter);

}  // namespace mivograph
