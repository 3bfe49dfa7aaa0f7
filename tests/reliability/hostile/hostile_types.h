// Media types as a hostile upstream offers them: every major, sub and format type a filter
// names and random ones, format blocks of every length from 0 to beyond the structure, fields
// at their limits (zero, negative, 2^31-1, sizes whose products overflow 32 bits, a picture that
// does not fit the sample size, WAVEFORMATEX with zero or huge rates, alignments, channels).
#pragma once
#include <vector>

#include "test_rng.h"
#include "streams.h"

namespace mivo_test {

struct TypeFamily {
  CMediaType good;             // the type the filter streams with between cases
  std::vector<GUID> subtypes;  // the subtypes the filter names
  bool video;                  // VIDEOINFOHEADER first, else WAVEFORMATEX
};

// One random type of the family's kind (or of no kind at all).
CMediaType HostileType(HostileRng& rng, const TypeFamily& family);

}  // namespace mivo_test
