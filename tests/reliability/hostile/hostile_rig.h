// One filter from mivo.ax between our test source and a recording sink in the platform's graph
// manager, running, and a second, unconnected instance for connection cases. Each case hands the
// filter something hostile through its real pin calls; after each batch a flush and a good sample
// show that the filter still streams, and that the sample arrives intact.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostile_types.h"
#include "sink_filter.h"
#include "step_watchdog.h"
#include "streams.h"

namespace mivo_test {

class CTestSource;
class ProbeRecorder;

struct HostileFilter {
  const char* name;  // as the command line spells it
  const CLSID* clsid;
  TypeFamily family;
  long goodBytes;           // one good sample's payload
  REFERENCE_TIME duration;  // one good sample's duration
  // What the good sample's payload must come out as; null where only its sameness is checked.
  std::vector<uint8_t> (*expected)(const std::vector<uint8_t>&);
};

// Every filter, from its profile, each with the type it streams between cases.
const std::vector<HostileFilter>& HostileFilters();
const HostileFilter* FindHostileFilter(const std::string& name);

// What the cases ended in: HRESULTs by kind, and every finding with the seed and case that show it.
struct HostileTally {
  std::map<std::string, std::map<HRESULT, uint64_t>> results;
  uint64_t cases = 0;
  uint64_t probes = 0;
  uint64_t passedOn = 0;  // case samples that reached the sink as upstream made them
  std::vector<std::string> findings;
  void Merge(const HostileTally& other);
};

class HostileRig {
 public:
  HostileRig(const HostileFilter& filter, uint64_t seed, StepWatchdog* watchdog);
  ~HostileRig();
  HostileRig(const HostileRig&) = delete;
  HostileRig& operator=(const HostileRig&) = delete;

  // Builds, connects and runs the chain, and records what the good sample comes out as.
  bool Start(std::string* error);
  // One case, derived from the seed and its index.
  void RunCase(uint64_t index, HostileTally* tally);
  // A flush and the good sample, which must arrive as it did at the start; false with a finding otherwise.
  bool Probe(uint64_t afterIndex, HostileTally* tally);
  // Stops and releases everything; the caller then asks DllCanUnloadNow.
  void Stop();
  // Samples of the cases that reached the sink as upstream made them (not counted as findings).
  uint64_t PassedOnAtStop() const { return m_passedOnAtStop; }

 private:
  void Note(HostileTally* tally, const std::string& kind, HRESULT hr, uint64_t index);
  void Finding(HostileTally* tally, uint64_t index, const std::string& what);
  HRESULT Receive(HostileRng& rng, bool typed, uint64_t index, HostileTally* tally);
  void Connect(HostileRng& rng, uint64_t index, HostileTally* tally);
  void Segment(HostileRng& rng, uint64_t index, HostileTally* tally);
  HRESULT SendGood(REFERENCE_TIME start);

  const HostileFilter& m_filter;
  const uint64_t m_seed;
  StepWatchdog* m_watchdog;
  bool m_running = false;

  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IMediaControl> m_control;
  ComPtr<IMediaEvent> m_events;
  ComPtr<CTestSource> m_source;
  ComPtr<IBaseFilter> m_under;  // the filter under test
  ComPtr<mivo::CSinkFilter> m_sink;
  ProbeRecorder* m_recorder = nullptr;  // owned by m_sink
  ComPtr<IPin> m_input, m_output;
  ComPtr<IMemInputPin> m_memInput;
  std::vector<uint8_t> m_golden;  // the good sample as it first came out
  REFERENCE_TIME m_goldenStart = 0;
  std::vector<ComPtr<IMediaSample>> m_held;  // this batch's samples, until its probe
  uint64_t m_passedOnAtStop = 0;

  // The unconnected instance, its own source and sink: connection cases only.
  ComPtr<CTestSource> m_spareSource;
  ComPtr<IBaseFilter> m_spare;
  ComPtr<mivo::CSinkFilter> m_spareSink;
  ComPtr<IPin> m_spareInput, m_spareOutput;
};

// Case and kind names for the report.
std::string HrName(HRESULT hr);

}  // namespace mivo_test
