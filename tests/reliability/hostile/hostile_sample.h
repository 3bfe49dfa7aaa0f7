// A sample as a careless or hostile upstream hands it over: its buffer ends against an
// inaccessible page (a guard-page sample), and it answers IMediaSample2 with whatever actual
// length, times, flags and stream id the case chose, so the input pin trusts the lie.
#pragma once
#include "streams.h"

namespace mivo_test {

struct HostileSampleSpec {
  long bufferSize = 0;
  long actualLength = 0;
  bool hasTime = false;
  bool hasStop = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  DWORD flags = 0;  // AM_SAMPLE_SPLICEPOINT, AM_SAMPLE_PREROLL, AM_SAMPLE_DATADISCONTINUITY
  DWORD streamId = AM_STREAM_MEDIA;
  const AM_MEDIA_TYPE* attachedType = nullptr;  // copied onto the sample when set
};

// A new sample holding one reference (the caller's); null when the buffer cannot be had. Its
// payload bytes are filled from fillSeed, so an output made from them can be told apart.
IMediaSample* CreateHostileSample(const HostileSampleSpec& spec, uint32_t fillSeed);

}  // namespace mivo_test
