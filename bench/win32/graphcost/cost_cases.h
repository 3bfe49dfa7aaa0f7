// The streams each filter is measured on, how the filter is set up for them, and the time the
// cores' own functions take on the same data in this process.
#pragma once
#include <vector>

#include "chain_timer.h"

namespace mivo_test {

struct CostCase {
  const char* filter;
  const char* data;
  ChainStream stream;
  CLSID clsid;
  void (*configure)(IBaseFilter* filter);  // may be null
  // Seconds the cores' functions take on the whole stream, called directly.
  double (*kernels)(const ChainStream& stream);
  // Buffers of its own the filter takes from the platform's allocator per input sample: one per
  // output sample, none for the in-place filter.
  double ownBuffersPerInput;
};

std::vector<CostCase> CostCases();

}  // namespace mivo_test
