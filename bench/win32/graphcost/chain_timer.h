// One timed pass of a stream through the platform's graph manager: our source on the calling
// thread, an optional filter in the middle, the platform's Null Renderer, no clock.
#pragma once
#include <cstdint>
#include <vector>

#include "streams.h"

namespace mivo_test {

// The stream a pass sends: count samples of one payload, frame k stamped k * duration.
struct ChainStream {
  CMediaType type;
  std::vector<uint8_t> payload;
  long count = 0;
  REFERENCE_TIME duration = 0;
  long sourceBuffers = 4;
};

// Seconds from the first send until the graph reports EC_COMPLETE, or a negative value when
// the graph could not be built or did not complete within its bound. middle may be null.
double TimeChain(const ChainStream& stream, IBaseFilter* middle);

// Seconds for count trips of one buffer through the platform's memory allocator (GetBuffer,
// then Release), as every filter that delivers buffers of its own makes once per output sample.
double AllocatorTripSeconds(long bufferBytes, long count);

double Now();

}  // namespace mivo_test
