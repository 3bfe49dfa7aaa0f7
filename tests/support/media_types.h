// Media types the tests build again and again.
#pragma once
#include "streams.h"

namespace mivo_test {

CMediaType PcmType(int rate, int channels, int bits = 16, WORD formatTag = WAVE_FORMAT_PCM);
CMediaType VideoType(const GUID& subtype, int width, int height, REFERENCE_TIME avgTimePerFrame);

struct ComInit {
  ComInit() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComInit() { CoUninitialize(); }
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
};

}  // namespace mivo_test
