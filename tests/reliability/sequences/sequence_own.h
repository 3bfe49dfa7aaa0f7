// What one filter's own state sequences take, keyed by its record's class: the tag that keeps its
// seeds (and so the figures recorded from them) as they are, its source's sample time and types,
// and its own setting changes, in the order they draw from rng. Each filter that has them keeps
// its row in its test folder (tests/<filter>/sequence_case.cpp, which defines
// OwnSequenceRows_<filter>()); a filter without one still runs, from its record alone.
#pragma once
#include <vector>

#include <mivo/ibufferfilter.h>

#include "sequence_filters.h"

namespace mivo_test {

constexpr REFERENCE_TIME kAudioBlock = 400000;   // 40 ms, as the platform's WAVE Parser sends
constexpr REFERENCE_TIME kFrameAt2997 = 333667;  // one output period of the frame eater's default

struct OwnSequence {
  const CLSID* clsid;
  uint32_t tag;
  REFERENCE_TIME frameTime;
  std::vector<CMediaType> (*inputTypes)();
  void (*changeSettings)(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done);
};

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<OwnSequence>& OwnSequenceRows();

// The filter's control interface iid, null if it has none.
template <typename Interface>
ComPtr<Interface> Control(IBaseFilter* filter, REFIID iid) {
  ComPtr<Interface> control;
  filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress());
  return control;
}

// 16-bit PCM at four rates and two channel counts.
std::vector<CMediaType> AudioTypes();

// The calls the buffer filter and the video buffer filter share through IBufferFilter.
void ChangeBuffers(IBufferFilter* c, SequenceRng& rng, bool copyBeyondOne, const SettingCallResult& done);

}  // namespace mivo_test
