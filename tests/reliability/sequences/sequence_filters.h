// Every filter as the state sequences drive them: the types our source connects with, what a
// sample of each holds, the random setting changes a page or host makes, and the way back to
// the defaults before a sequence's last, clean run.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "test_rng.h"
#include "streams.h"

namespace mivo_test {

// One control-interface call of a setting change, with its result.
using SettingCallResult = std::function<void(HRESULT)>;

struct SequenceFilter {
  const char* name;  // as the command line spells it
  const CLSID* clsid;
  uint32_t tag;                             // mixed into every sequence's seed
  REFERENCE_TIME frameTime;                 // each sample's duration from our source
  std::vector<CMediaType> (*inputTypes)();  // the first is the clean run's
  // One to three getter or setter calls, their values from rng; each result goes to done.
  void (*changeSettings)(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done);
};

const SequenceFilter* FindSequenceFilter(const std::string& name);
const std::vector<SequenceFilter>& SequenceFilters();
std::string SequenceFilterNames();

// Every writable setting back to its default from the filter's record (a setting the state
// refuses, such as a priority while stopped, keeps its value: it is not kept across runs).
void RestoreDefaults(const SequenceFilter& filter, IBaseFilter* instance);

// The bytes of one sample of type: 40 ms of PCM, or one picture.
long SampleBytes(const CMediaType& type);

}  // namespace mivo_test
