// One run of a short stream through our source, a filter and the failing sink, in the platform's
// graph manager: the fault armed from the output connection to the stream's end, then the graph
// stopped (or flushed) and the same stream sent again with no fault.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "failing_sink.h"
#include "fault_plan.h"
#include "stream_shape.h"

namespace mivo_test {

enum class Recovery { Stop, Flush };

struct RunRecord {
  HRESULT connectOut = E_PENDING;  // the filter's output to the sink
  HRESULT run = E_PENDING;
  std::vector<HRESULT> sent;  // each sample's Receive result, then the end of stream's
  bool endOfStreamSeen = false;
  std::vector<RecordedSample> delivered;
  std::vector<long> errorAborts;  // EC_ERRORABORT's first parameter, each time the graph got one
  long counts[kNeighbourCallKinds] = {};
  bool fired = false;
  std::vector<RecordedSample> recovered;  // the second, clean stream
  bool recoveredEndOfStream = false;
  CMediaType outputType;
};

struct RunOptions {
  std::function<HRESULT(IBaseFilter**)> create;  // a new filter, one reference
  bool buffering = false;                        // delivers from a worker: refusals are kept
  const AM_MEDIA_TYPE* outputType = nullptr;     // the output connection's type; null: the filter's first
  Recovery recovery = Recovery::Stop;
  DWORD boundMs = 20000;
  void (*onStep)(const char* step) = nullptr;  // told as each step begins
  // Changes state by calling each filter, downstream first, instead of the graph manager: Wine's
  // graph manager uses a pin enumerator without checking that EnumPins made one.
  bool direct = false;
};

// The failures a run of the harness itself met (a call that did not return names itself and
// ends the program); empty when the run went through.
std::string RunStream(const StreamShape& shape, const Fault& fault, const RunOptions& options, RunRecord* record);

// Each of the failing calls a fault can make of each kind.
std::vector<HRESULT> FaultResults(NeighbourCall call);

// True when every sample of part is in whole, in the same order.
bool IsSubsequence(const std::vector<RecordedSample>& part, const std::vector<RecordedSample>& whole);

// shape without the samples upstream got a failure for: the input a filter that keeps state
// across samples (the resampler's history) actually converted.
void WithoutRefusedSamples(const StreamShape& shape, const RunRecord& run, StreamShape* reduced);

// A fault's verdict against the clean run (and, when given, a clean run of the input the filter
// took); empty when every rule holds.
std::string Judge(const Fault& fault, bool buffering, const RunRecord& clean, const RunRecord* reduced,
                  const RunRecord& run);

}  // namespace mivo_test
