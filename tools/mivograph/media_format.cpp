/*
 * Converts between the host's video format names, DirectShow subtypes and complete media types,
 * and turns media types into text for messages. The builders fill a WAVEFORMATEX or
 * VIDEOINFOHEADER on the stack and hand it to a CMediaType, deriving the sizes from the format and
 * the dimensions. The describer goes the other way: it looks the GUIDs up in two small tables and
 * reads the format block only when its type and length allow it.
 */
#include "media_format.h"

#include <cstdio>
#include <cstring>

#include "hresult_names.h"

namespace mivograph {

namespace {

struct KnownGuid {
  const GUID* guid;
  const char* name;
};

// GUID_NULL is listed as well, so an unset major type prints as "any" instead of as a string of
// zeros.
const KnownGuid kMajorTypes[] = {
    {&MEDIATYPE_Audio, "Audio"}, {&MEDIATYPE_Video, "Video"}, {&MEDIATYPE_Stream, "Stream"},
    {&MEDIATYPE_Text, "Text"},   {&MEDIATYPE_Midi, "Midi"},   {&MEDIATYPE_Interleaved, "Interleaved"},
    {&GUID_NULL, "any"},
};

const KnownGuid kSubtypes[] = {
    {&MEDIASUBTYPE_PCM, "PCM"},     {&MEDIASUBTYPE_IEEE_FLOAT, "float"},
    {&MEDIASUBTYPE_YUY2, "YUY2"},   {&MEDIASUBTYPE_UYVY, "UYVY"},
    {&MEDIASUBTYPE_YV12, "YV12"},   {&MEDIASUBTYPE_RGB24, "RGB24"},
    {&MEDIASUBTYPE_RGB32, "RGB32"}, {&MEDIASUBTYPE_WAVE, "WAVE"},
    {&MEDIASUBTYPE_Avi, "AVI"},     {&GUID_NULL, "any"},
};

// Searches the table in order and falls back to the GUID's text, so an unknown type still prints
// something that can be looked up.
std::string KnownName(const KnownGuid* table, size_t n, const GUID& guid) {
  for (size_t i = 0; i < n; ++i)
    if (IsEqualGUID(*table[i].guid, guid)) return table[i].name;
  return GuidString(guid);
}

}  // namespace

std::string GuidString(const GUID& guid) {
  // The braced text of a GUID takes 39 characters with its terminator, so 64 always suffice.
  wchar_t text[64];
  StringFromGUID2(guid, text, 64);
  return Narrow(text);
}

bool ParseVideoFormat(const std::string& text, VideoFormat* format) {
  std::string u;
  // The cast to unsigned char matters because toupper is undefined for negative values, which a
  // plain char above 127 may have.
  for (char c : text) u += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (u == "YUY2")
    *format = VideoFormat::YUY2;
  else if (u == "UYVY")
    *format = VideoFormat::UYVY;
  else if (u == "YV12")
    *format = VideoFormat::YV12;
  else
    return false;
  return true;
}

const char* VideoFormatName(VideoFormat format) {
  switch (format) {
    case VideoFormat::YUY2:
      return "YUY2";
    case VideoFormat::UYVY:
      return "UYVY";
    case VideoFormat::YV12:
      return "YV12";
  }
  return "?";
}

const GUID& VideoSubtype(VideoFormat format) {
  switch (format) {
    case VideoFormat::UYVY:
      return MEDIASUBTYPE_UYVY;
    case VideoFormat::YV12:
      return MEDIASUBTYPE_YV12;
    // YUY2 leaves the switch and shares the final return, so every path returns a reference to a
    // global GUID and none to a temporary.
    case VideoFormat::YUY2:
      break;
  }
  return MEDIASUBTYPE_YUY2;
}

bool VideoFormatFromSubtype(const GUID& subtype, VideoFormat* format) {
  if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2))
    *format = VideoFormat::YUY2;
  else if (IsEqualGUID(subtype, MEDIASUBTYPE_UYVY))
    *format = VideoFormat::UYVY;
  else if (IsEqualGUID(subtype, MEDIASUBTYPE_YV12))
    *format = VideoFormat::YV12;
  else
    return false;
  return true;
}

uint32_t VideoFrameBytes(VideoFormat format, int width, int height) {
  // Two pixels share their chroma samples across, hence the even width. The limit of 16384 keeps
  // the largest result, 16384 * 16384 * 2 = 536870912, within 32 bits.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || width % 2) return 0;
  if (format == VideoFormat::YV12) {
    if (height % 2) return 0;
    // A full luma plane plus two chroma planes of half the width and height: 640x480 gives 307200
    // + 2 * 76800 = 460800. The packed formats below take two bytes a pixel, 614400 for the same
    // size.
    return static_cast<uint32_t>(width) * height + 2u * (width / 2) * (height / 2);
  }
  return static_cast<uint32_t>(width) * height * 2;
}

CMediaType MakePcmType(int rate, int channels, int bits) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = static_cast<WORD>(channels);
  wfx.nSamplesPerSec = static_cast<DWORD>(rate);
  wfx.wBitsPerSample = static_cast<WORD>(bits);
  // One block holds a sample of every channel: 2 channels of 16 bits make 4 bytes, and at 44100 Hz
  // the byte rate is then 176400.
  wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
  mt.SetFormat(reinterpret_cast<BYTE*>(&wfx), sizeof(wfx));
  mt.SetSampleSize(wfx.nBlockAlign);
  return mt;
}

CMediaType MakeVideoType(VideoFormat format, int width, int height, const Rational& fps) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&VideoSubtype(format));
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vih = {};
  uint64_t perFrame = 0;
  // The frame duration in 100 ns units is 10000000 * den / num, so 25/1 gives 400000.
  MulDivFloor(10000000ull, fps.den, fps.num, &perFrame);
  vih.AvgTimePerFrame = static_cast<REFERENCE_TIME>(perFrame);
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  // Bits per pixel averaged over the frame: the quarter-size chroma planes add 4 to the 8 of luma
  // in YV12, while the packed formats use 16.
  vih.bmiHeader.biBitCount = format == VideoFormat::YV12 ? 12 : 16;
  vih.bmiHeader.biCompression = VideoSubtype(format).Data1;  // the FOURCC
  vih.bmiHeader.biSizeImage = VideoFrameBytes(format, width, height);
  mt.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  mt.SetSampleSize(vih.bmiHeader.biSizeImage);
  return mt;
}

std::string DescribeMediaType(const AM_MEDIA_TYPE& mt) {
  std::string text = KnownName(kMajorTypes, sizeof kMajorTypes / sizeof kMajorTypes[0], mt.majortype) + " " +
                     KnownName(kSubtypes, sizeof kSubtypes / sizeof kSubtypes[0], mt.subtype);
  char buf[160];
  // The fields read below all lie in the first 16 bytes, so a block without the trailing cbSize is
  // accepted too.
  if (IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) && mt.pbFormat && mt.cbFormat >= 16) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    snprintf(buf, sizeof buf, " %lu Hz %u ch %u bit (WAVEFORMATEX tag 0x%04X)",
             static_cast<unsigned long>(wfx->nSamplesPerSec), wfx->nChannels, wfx->wBitsPerSample, wfx->wFormatTag);
    text += buf;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    double fps = vih->AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(vih->AvgTimePerFrame) : 0.0;
    snprintf(buf, sizeof buf, " %ldx%ld %.3f fps (VIDEOINFOHEADER, AvgTimePerFrame %lld)", vih->bmiHeader.biWidth,
             vih->bmiHeader.biHeight, fps, static_cast<long long>(vih->AvgTimePerFrame));
    text += buf;
  } else if (!IsEqualGUID(mt.formattype, GUID_NULL)) {
    // A known format type whose block is absent or too short also ends here and is shown by its
    // GUID, without its contents being read.
    text += " format " + GuidString(mt.formattype);
  }
  return text;
}

}  // namespace mivograph
