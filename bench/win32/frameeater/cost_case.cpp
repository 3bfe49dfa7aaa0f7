// The frame eater's cost: the pacer's decision and a copy per output copy (bench_graphcost, cost_case.h).
#include "cost_case.h"

#include <cstring>

#include <mivo/mivo_clsids.h>

#include "frame_pacer.h"

namespace mivo_test {

namespace {

// The frame eater's: the pacer's decision, then one copy of the frame per output copy.
double PacedCopyKernel(const ChainStream& s) {
  const size_t bytes = s.payload.size();
  Ring in(static_cast<size_t>(s.sourceBuffers), bytes, 0), out(static_cast<size_t>(s.sourceBuffers), bytes, 512);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), bytes);
  mivo::FramePacer pacer;
  long written = 0;
  const double t0 = Now();
  pacer.Reset(0.0, mivo::kMaxCopies, 29.97);
  for (long k = 0; k < s.count; ++k) {
    const int copies = pacer.CopiesFor(mivo::SecondsFromReferenceTime(k * s.duration));
    for (int c = 0; c < copies; ++c) memcpy(out[written++], in[k], bytes);
  }
  return Now() - t0;
}

}  // namespace

FilterCostCases CostCaseRows_frameeater() {
  const ChainStream vga = Video(640, 480, 300);
  return {{"Mivo VideoFrameEater", "640×480 YUY2, 30 → 29.97 fps", vga, CLSID_MivoVideoFrameEater, nullptr,
           PacedCopyKernel, OutputsPerInput(vga, 29.97)}};
}

}  // namespace mivo_test
