/*
 * Builds DirectShow media types for PCM audio and three uncompressed video formats, and describes
 * a media type as a line of text. The video formats are handled case by case in the functions that
 * parse, name, size and map them to subtypes, so a new one needs an entry in each. MakeVideoType
 * draws its subtype, FOURCC and image size from those same functions, which keeps them in
 * agreement. A description joins the major type, the subtype and, when the format block is long
 * enough to read, its main fields; a GUID without a known name is printed in full.
 */
#include "media_format.h"

#include <dvdmedia.h>

#include <cstdio>
#include <cstring>

#include "hresult_names.h"

namespace mivograph {

namespace {

struct KnownGuid {
  const GUID* guid;
  const char* name;
};

const KnownGuid kMajorTypes[] = {
    {&MEDIATYPE_Audio, "Audio"}, {&MEDIATYPE_Video, "Video"}, {&MEDIATYPE_Stream, "Stream"},
    {&MEDIATYPE_Text, "Text"},   {&MEDIATYPE_Midi, "Midi"},   {&MEDIATYPE_Interleaved, "Interleaved"},
    {&GUID_NULL, "any"},
};

// Subtypes that are not a FOURCC or a wave format tag in the usual base GUID.
const KnownGuid kSubtypes[] = {
    {&MEDIASUBTYPE_RGB1, "RGB1"},
    {&MEDIASUBTYPE_RGB4, "RGB4"},
    {&MEDIASUBTYPE_RGB8, "RGB8"},
    {&MEDIASUBTYPE_RGB555, "RGB555"},
    {&MEDIASUBTYPE_RGB565, "RGB565"},
    {&MEDIASUBTYPE_RGB24, "RGB24"},
    {&MEDIASUBTYPE_RGB32, "RGB32"},
    {&MEDIASUBTYPE_ARGB32, "ARGB32"},
    {&MEDIASUBTYPE_ARGB1555, "ARGB1555"},
    {&MEDIASUBTYPE_ARGB4444, "ARGB4444"},
    {&MEDIASUBTYPE_WAVE, "WAVE"},
    {&MEDIASUBTYPE_Avi, "AVI"},
    {&MEDIASUBTYPE_Asf, "ASF"},
    {&MEDIASUBTYPE_QTMovie, "QuickTime"},
    {&MEDIASUBTYPE_MPEG1System, "MPEG1System"},
    {&MEDIASUBTYPE_MPEG1Video, "MPEG1Video"},
    {&MEDIASUBTYPE_MPEG1Audio, "MPEG1Audio"},
    {&MEDIASUBTYPE_MPEG1Packet, "MPEG1Packet"},
    {&MEDIASUBTYPE_MPEG1Payload, "MPEG1Payload"},
    {&MEDIASUBTYPE_MPEG2_VIDEO, "MPEG2_VIDEO"},
    {&MEDIASUBTYPE_MPEG2_AUDIO, "MPEG2_AUDIO"},
    {&MEDIASUBTYPE_MPEG2_PROGRAM, "MPEG2_PROGRAM"},
    {&MEDIASUBTYPE_DOLBY_AC3, "AC3"},
    {&GUID_NULL, "any"},
};

// Wave format tags, as subtypes {0000tttt-0000-0010-8000-00AA00389B71}.
struct KnownTag {
  unsigned tag;
  const char* name;
};
// A tag missing here is still printed, as its number.
const KnownTag kWaveTags[] = {
    {0x0001, "PCM"}, {0x0003, "float"}, {0x0050, "MPEG1AudioPayload"}, {0x0055, "MP3"},
    {0x00FF, "AAC"}, {0x1602, "AAC_ADTS"}, {0x1610, "MPEG_HEAAC"}, {0x2000, "AC3"},
};

// The base of FOURCC and wave-tag subtypes: {xxxxxxxx-0000-0010-8000-00AA00389B71}.
bool HasFourccBase(const GUID& g) {
  static const unsigned char kTail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  // Data1 is left out of the comparison, as it holds the code itself: 0x00000001 for PCM,
  // 0x32595559 for YUY2.
  return g.Data2 == 0 && g.Data3 == 0x0010 && memcmp(g.Data4, kTail, 8) == 0;
}

std::string KnownName(const KnownGuid* table, size_t n, const GUID& guid) {
  for (size_t i = 0; i < n; ++i)
    if (IsEqualGUID(*table[i].guid, guid)) return table[i].name;
  return GuidString(guid);
}

}  // namespace

std::string GuidString(const GUID& guid) {
  // The braced form takes 38 characters and a terminator, so 64 leaves room.
  wchar_t text[64];
  StringFromGUID2(guid, text, 64);
  return Narrow(text);
}

// Case does not matter: "yuy2" and "YUY2" are the same. An unknown name returns false and leaves
// *format unchanged.
bool ParseVideoFormat(const std::string& text, VideoFormat* format) {
  std::string u;
  // toupper is undefined for negative values other than EOF, and a plain char above 0x7F may be
  // negative, hence the cast to unsigned char.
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
    case VideoFormat::YUY2:
      break;
  }
  // Also the answer for a value outside the enumeration, since a reference has to refer to some
  // GUID.
  return MEDIASUBTYPE_YUY2;
}

// The inverse of VideoSubtype; another subtype returns false and leaves *format as it was.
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
  // 0 means the size cannot be used. The width must be even because two neighbouring pixels share
  // their chroma samples. The limit of 16384 keeps the sums within 32 bits: the largest frame is
  // 16384 * 16384 * 2 = 536870912 bytes. A negative height, which marks a top-down bitmap, is
  // refused as well.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || width % 2) return 0;
  if (format == VideoFormat::YV12) {
    if (height % 2) return 0;
    // One full luma plane and two chroma planes halved both ways, so the height must be even too:
    // 320x240 gives 76800 + 2 * 160 * 120 = 115200 bytes.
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
  // Bytes for one sample of every channel: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz the
  // next line then gives 176400 bytes a second.
  wfx.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
  // SetFormat copies the block, so the local structure may go out of scope.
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
  // A frame's length in units of 100 ns, 10000000 to the second, is the inverse of the rate: 25/1
  // gives 400000.
  MulDivFloor(10000000ull, fps.den, fps.num, &perFrame);
  vih.AvgTimePerFrame = static_cast<REFERENCE_TIME>(perFrame);
  vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih.bmiHeader.biWidth = width;
  vih.bmiHeader.biHeight = height;
  vih.bmiHeader.biPlanes = 1;
  // Average bits per pixel: YV12 has 8 of luma and 4 of shared chroma, the packed formats 8 and 8.
  vih.bmiHeader.biBitCount = format == VideoFormat::YV12 ? 12 : 16;
  vih.bmiHeader.biCompression = VideoSubtype(format).Data1;  // the FOURCC
  // Dimensions that VideoFrameBytes refuses give 0 here, and the type is still returned.
  vih.bmiHeader.biSizeImage = VideoFrameBytes(format, width, height);
  mt.SetFormat(reinterpret_cast<BYTE*>(&vih), sizeof(vih));
  mt.SetSampleSize(vih.bmiHeader.biSizeImage);
  return mt;
}

// Tries the shared base first: a small Data1 is a wave tag, a larger one a FOURCC. Subtypes with
// another base, and codes with unprintable characters, go to the table and at last to the GUID's
// text.
std::string SubtypeName(const GUID& subtype) {
  if (HasFourccBase(subtype)) {
    // A wave format tag: its name, or the tag.
    if (subtype.Data1 < 0x10000) {
      for (const KnownTag& t : kWaveTags)
        if (t.tag == subtype.Data1) return t.name;
      char buf[24];
      snprintf(buf, sizeof buf, "tag 0x%04lX", static_cast<unsigned long>(subtype.Data1));
      return buf;
    }
    // A FOURCC (YUY2, I420, NV12, H264, MJPG, dvsd ...): its four characters, when printable.
    char code[5] = {};
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
      // The first character sits in the lowest byte: 0x32595559 yields 0x59, 0x55, 0x59, 0x32,
      // which reads "YUY2". The fifth element of code stays zero and ends the string.
      code[i] = static_cast<char>((subtype.Data1 >> (8 * i)) & 0xFF);
      printable = printable && code[i] >= 0x20 && code[i] < 0x7F;
    }
    if (printable) return code;
  }
  return KnownName(kSubtypes, sizeof kSubtypes / sizeof kSubtypes[0], subtype);
}

std::string DescribeMediaType(const AM_MEDIA_TYPE& mt) {
  std::string text =
      KnownName(kMajorTypes, sizeof kMajorTypes / sizeof kMajorTypes[0], mt.majortype) + " " + SubtypeName(mt.subtype);
  char buf[160];
  // 16 bytes is the older PCMWAVEFORMAT, which lacks cbSize. The fields read from the plain
  // structure lie within those 16 bytes; the channel mask is read only after the check for the
  // full extensible size.
  if (IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) && mt.pbFormat && mt.cbFormat >= 16) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    if (wfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mt.cbFormat >= sizeof(WAVEFORMATEXTENSIBLE)) {
      const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mt.pbFormat);
      snprintf(buf, sizeof buf, " %lu Hz %u ch %u bit (WAVEFORMATEXTENSIBLE, channel mask 0x%lX)",
               static_cast<unsigned long>(wfx->nSamplesPerSec), wfx->nChannels, wfx->wBitsPerSample,
               static_cast<unsigned long>(ext->dwChannelMask));
    } else {
      snprintf(buf, sizeof buf, " %lu Hz %u ch %u bit (WAVEFORMATEX tag 0x%04X)",
               static_cast<unsigned long>(wfx->nSamplesPerSec), wfx->nChannels, wfx->wBitsPerSample, wfx->wFormatTag);
    }
    text += buf;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    // A frame time of 0 means the rate is not given and shows as 0.000; 333667 shows as 29.970.
    double fps = vih->AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(vih->AvgTimePerFrame) : 0.0;
    snprintf(buf, sizeof buf, " %ldx%ld %.3f fps (VIDEOINFOHEADER, AvgTimePerFrame %lld)", vih->bmiHeader.biWidth,
             vih->bmiHeader.biHeight, fps, static_cast<long long>(vih->AvgTimePerFrame));
    text += buf;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.pbFormat &&
             mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    // This header has further fields ahead of bmiHeader, so it needs its own cast although the
    // text is built alike.
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
    double fps = vih->AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(vih->AvgTimePerFrame) : 0.0;
    snprintf(buf, sizeof buf, " %ldx%ld %.3f fps (VIDEOINFOHEADER2, AvgTimePerFrame %lld)", vih->bmiHeader.biWidth,
             vih->bmiHeader.biHeight, fps, static_cast<long long>(vih->AvgTimePerFrame));
    text += buf;
  } else if (!IsEqualGUID(mt.formattype, GUID_NULL)) {
    // Reached by other format types, and by the known ones when their block is absent or too short
    // to read. GUID_NULL adds nothing.
    text += " format " + GuidString(mt.formattype);
  }
  return text;
}

}  // namespace mivograph
