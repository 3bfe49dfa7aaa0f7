// The library's five filters, for tests that run the same case through each of them.
#pragma once
#include <mivo/mivo_clsids.h>

#include <ostream>

namespace mivo_test {

struct LibraryFilter {
  const char* name;
  const CLSID* clsid;
  bool video;  // takes YUY2 video; otherwise 16-bit PCM
};

inline const LibraryFilter kLibraryFilters[] = {
    {"TimeOffset", &CLSID_MivoTimeOffset, false},
    {"BufferFilter", &CLSID_MivoBufferFilter, false},
    {"AudioResample", &CLSID_MivoAudioResample, false},
    {"VideoFrameEater", &CLSID_MivoVideoFrameEater, true},
    {"VideoBufferFilter", &CLSID_MivoVideoBufferFilter, true},
};

// Names a case in a test's output.
inline void PrintTo(const LibraryFilter& f, std::ostream* os) { *os << f.name; }

}  // namespace mivo_test
