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

// The platform's WAVE Parser; MinGW-w64's uuids.h does not name it.
// {D51BD5A1-7548-11CF-A520-0080C77EF58A}
static const CLSID CLSID_MivoTestWaveParser = {
    0xd51bd5a1, 0x7548, 0x11cf, {0xa5, 0x20, 0x00, 0x80, 0xc7, 0x7e, 0xf5, 0x8a}};
