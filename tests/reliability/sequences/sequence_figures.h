// What the state sequences of one filter did: steps by kind, every call's result by kind, the
// longest call of each kind, and how the sequences ended. Threads of a sequence record into it
// at once; a long run's processes print it as lines that scripts/state_sequences adds up.
#pragma once
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mivo_test {

enum class StepKind {
  Pause,
  Run,
  Stop,
  BeginFlush,
  EndFlush,
  NewSegment,
  EndOfStream,
  Samples,
  Settings,
  DisconnectInput,
  DisconnectOutput,
  ReconnectInput,
  ReconnectOutput,
};
constexpr int kStepKinds = 13;
const char* StepKindName(StepKind kind);

// A code by its name where it has a common one, else in hexadecimal.
std::string ResultName(HRESULT hr);

class SequenceFigures {
 public:
  void CountStep(StepKind kind);
  void RecordCall(StepKind kind, HRESULT hr, double ms);
  void Merge(const SequenceFigures& other);

  // One line per kind and one summary line:
  //   kind=NAME steps=N calls=N longest_ms=X results=NAME:N,NAME:N
  //   sequences=N steps=N final_runs_good=N unload_ok=N seconds=S
  std::vector<std::string> Lines() const;
  long Steps(StepKind kind) const;

  long sequences = 0;
  long finalRunsGood = 0;  // sequences whose last, clean run delivered the whole stream
  long unloadOk = 0;       // sequences after which every object was gone again
  double seconds = 0;

 private:
  struct Kind {
    long steps = 0;
    long calls = 0;
    double longestMs = 0;
    std::map<HRESULT, long> results;
  };
  mutable std::mutex m_mutex;  // guards m_kinds: the sequence's three threads record at once
  Kind m_kinds[kStepKinds];
};

// Milliseconds from a performance-counter reading to now.
double MsSince(LARGE_INTEGER began);
LARGE_INTEGER Now();

}  // namespace mivo_test
