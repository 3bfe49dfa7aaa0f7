// A mistake the user made or a failure the run met: one line for stderr and the exit code.
// Thrown inside the host only, never across a COM call.
#pragma once
#include <string>

namespace mivograph {

// 130 for a run stopped by Ctrl-C, as shells report a program ended by SIGINT: a script can tell
// it from a run that reached its end, though its files are as complete as at any stop.
enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitTimeout = 3, kExitInterrupted = 130 };

struct Failure {
  int exitCode;
  std::string message;
};

[[noreturn]] inline void Fail(const std::string& message) { throw Failure{kExitFailure, message}; }
[[noreturn]] inline void FailUsage(const std::string& message) { throw Failure{kExitUsage, message}; }

}  // namespace mivograph
