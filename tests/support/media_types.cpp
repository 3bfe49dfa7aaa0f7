/*
 * Builds complete audio and video media types from a few numbers, deriving the dependent size
 * fields so that they agree.
 */
#include "media_types.h"

namespace mivo_test {

// For 48000 Hz, 2 channels and 16 bits, a block is 2 * 16 / 8 = 4 bytes and a second 192000. The
// formatTag changes only the header; the subtype stays PCM.
CMediaType PcmType(int rate, int channels, int bits, WORD formatTag) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->wFormatTag = formatTag;
  wfx->nChannels = static_cast<WORD>(channels);
  wfx->nSamplesPerSec = static_cast<DWORD>(rate);
  wfx->wBitsPerSample = static_cast<WORD>(bits);
  wfx->nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wfx->nAvgBytesPerSec = static_cast<DWORD>(rate) * wfx->nBlockAlign;
  mt.SetSampleSize(wfx->nBlockAlign);
  return mt;
}

CMediaType VideoType(const GUID& subtype, int width, int height, REFERENCE_TIME avgTimePerFrame) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = avgTimePerFrame;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  // YV12 averages 12 bits per pixel, and every other subtype is sized at 16: 320 x 240 gives
  // 115200 or 153600 bytes.
  const bool planar = subtype == MEDIASUBTYPE_YV12;
  vih->bmiHeader.biBitCount = planar ? 12 : 16;
  // For subtypes made from a FOURCC, Data1 is that code.
  vih->bmiHeader.biCompression = subtype.Data1;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(planar ? width * height * 3 / 2 : width * height * 2);
  mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

}  // namespace mivo_test
