/*
 * Gathers the step counts, call results and longest call times of state sequences and turns them
 * into text lines. Threads add to the per-kind table under one mutex, and Merge folds one object
 * into another under both mutexes. Lines reads the table under the same mutex and names kinds and
 * codes through StepKindName and ResultName. Steps and calls are counted apart, so a kind may have
 * more calls than steps.
 */
#include "sequence_figures.h"

#include <cstdio>

#include <vfwmsgs.h>

namespace mivo_test {

const char* StepKindName(StepKind kind) {
  // Indexed by the enum's value, so the order must match StepKind: Stop is 2 and yields "Stop". A
  // kind added to the enum needs its name at the same position here.
  static const char* const kNames[kStepKinds] = {
      "Pause",           "Run",     "Stop",     "BeginFlush",      "EndFlush",         "NewSegment",
      "EndOfStream",     "Samples", "Settings", "DisconnectInput", "DisconnectOutput", "ReconnectInput",
      "ReconnectOutput",
  };
  return kNames[static_cast<int>(kind)];
}

std::string ResultName(HRESULT hr) {
  struct Named {
    HRESULT hr;
    const char* name;
  };
  static const Named kNamed[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_FAIL, "E_FAIL"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_POINTER, "E_POINTER"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_NOINTERFACE, "E_NOINTERFACE"},
      {VFW_S_STATE_INTERMEDIATE, "VFW_S_STATE_INTERMEDIATE"},
      {VFW_E_NOT_STOPPED, "VFW_E_NOT_STOPPED"},
      {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED"},
      {VFW_E_ALREADY_CONNECTED, "VFW_E_ALREADY_CONNECTED"},
      {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE"},
      {VFW_E_NOT_COMMITTED, "VFW_E_NOT_COMMITTED"},
      {VFW_E_TYPE_NOT_ACCEPTED, "VFW_E_TYPE_NOT_ACCEPTED"},
      {VFW_E_NO_ACCEPTABLE_TYPES, "VFW_E_NO_ACCEPTABLE_TYPES"},
      {VFW_E_SAMPLE_TIME_NOT_SET, "VFW_E_SAMPLE_TIME_NOT_SET"},
      {VFW_E_BUFFER_OVERFLOW, "VFW_E_BUFFER_OVERFLOW"},
      {VFW_E_INVALIDMEDIATYPE, "VFW_E_INVALIDMEDIATYPE"},
      {VFW_E_RUNTIME_ERROR, "VFW_E_RUNTIME_ERROR"},
      {VFW_E_SAMPLE_REJECTED, "VFW_E_SAMPLE_REJECTED"},
      {VFW_E_SAMPLE_REJECTED_EOS, "VFW_E_SAMPLE_REJECTED_EOS"},
      {VFW_E_NO_ALLOCATOR, "VFW_E_NO_ALLOCATOR"},
      {VFW_E_SIZENOTSET, "VFW_E_SIZENOTSET"},
  };
  for (const Named& n : kNamed) {
    if (n.hr == hr) return n.name;
  }
  // Ten characters and the terminator fit in 16. The cast to unsigned keeps a failure at eight
  // digits, as in 0x80070005 for an access-denied code.
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

void SequenceFigures::CountStep(StepKind kind) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_kinds[static_cast<int>(kind)].steps;
}

void SequenceFigures::RecordCall(StepKind kind, HRESULT hr, double ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Kind& k = m_kinds[static_cast<int>(kind)];
  ++k.calls;
  // A code seen for the first time starts at zero in the map and becomes 1 here.
  ++k.results[hr];
  if (ms > k.longestMs) k.longestMs = ms;
}

void SequenceFigures::Merge(const SequenceFigures& other) {
  // Merging an object with itself would lock the same mutex twice and double its counts.
  if (&other == this) return;
  // Takes both mutexes without deadlock, even if two threads merge the same pair in opposite
  // directions.
  std::scoped_lock lock(m_mutex, other.m_mutex);
  for (int i = 0; i < kStepKinds; ++i) {
    Kind& k = m_kinds[i];
    const Kind& o = other.m_kinds[i];
    k.steps += o.steps;
    k.calls += o.calls;
    if (o.longestMs > k.longestMs) k.longestMs = o.longestMs;
    for (const auto& r : o.results) k.results[r.first] += r.second;
  }
  sequences += other.sequences;
  finalRunsGood += other.finalRunsGood;
  unloadOk += other.unloadOk;
  seconds += other.seconds;
}

long SequenceFigures::Steps(StepKind kind) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kinds[static_cast<int>(kind)].steps;
}

std::vector<std::string> SequenceFigures::Lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::string> lines;
  long steps = 0;
  for (int i = 0; i < kStepKinds; ++i) {
    const Kind& k = m_kinds[i];
    steps += k.steps;
    char head[160];
    snprintf(head, sizeof head,
             "kind=%s steps=%ld calls=%ld longest_ms=%.1f results=", StepKindName(static_cast<StepKind>(i)), k.steps,
             k.calls, k.longestMs);
    std::string line = head;
    bool first = true;
    // The map is ordered by signed HRESULT, so failures, being negative, come before S_OK:
    // "E_FAIL:1,S_OK:5".
    for (const auto& r : k.results) {
      line += (first ? "" : ",") + ResultName(r.first) + ":" + std::to_string(r.second);
      first = false;
    }
    lines.push_back(line);
  }
  char summary[160];
  snprintf(summary, sizeof summary, "sequences=%ld steps=%ld final_runs_good=%ld unload_ok=%ld seconds=%.1f", sequences,
           steps, finalRunsGood, unloadOk, seconds);
  lines.push_back(summary);
  return lines;
}

LARGE_INTEGER Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t;
}

double MsSince(LARGE_INTEGER began) {
  LARGE_INTEGER now = Now(), frequency;
  QueryPerformanceFrequency(&frequency);
  // Multiplies in floating point before dividing, so fractions survive: 25,000 ticks at 10 MHz
  // give 2.5 ms.
  return 1000.0 * static_cast<double>(now.QuadPart - began.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace mivo_test
