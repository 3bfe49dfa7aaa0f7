// A short stream for a filter: a new segment, a few samples (one perhaps carrying the connection
// type), perhaps a second new segment, then end of stream. Shape 0 is the fixed one the short
// form uses; every other shape is drawn from its seed.
#pragma once
#include <cstdint>
#include <vector>

#include "library_filters.h"
#include "test_source.h"

namespace mivo_test {

struct ShapeStep {
  bool segment = false;  // a new segment instead of a sample
  SampleSpec sample;
};

struct StreamShape {
  uint32_t seed = 0;
  CMediaType type;  // the connection type; samples that carry a type point here
  long bufferSize = 0;
  std::vector<ShapeStep> steps;
  long Samples() const;
};

// shape's samples point into it: keep it in place while they are sent.
void MakeShape(const LibraryFilter& filter, uint32_t seed, StreamShape* shape);

}  // namespace mivo_test
