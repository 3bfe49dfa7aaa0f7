// The buffer filter's cost: one copy per sample (bench_graphcost, cost_case.h).
#include "cost_case.h"

#include <cstring>

#include <mivo/mivo_clsids.h>

namespace mivo_test {

namespace {

// The buffer filter's own work: one copy per sample into a pool as deep as upstream's.
double CopyKernel(const ChainStream& s) {
  const size_t bytes = s.payload.size();
  Ring in(static_cast<size_t>(s.sourceBuffers), bytes, 0), out(static_cast<size_t>(s.sourceBuffers), bytes, 512);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), bytes);
  const double t0 = Now();
  for (long k = 0; k < s.count; ++k) memcpy(out[k], in[k], bytes);
  return Now() - t0;
}

}  // namespace

FilterCostCases CostCaseRows_buffer() {
  return {{"Mivo BufferFilter", "40 ms blocks, 44.1 kHz stereo", Audio(44100, 2, 2000), CLSID_MivoBufferFilter, nullptr,
           CopyKernel, 1.0},
          {"Mivo BufferFilter", "640×480 YUY2 frames", Video(640, 480, 300), CLSID_MivoBufferFilter, nullptr,
           CopyKernel, 1.0}};
}

}  // namespace mivo_test
