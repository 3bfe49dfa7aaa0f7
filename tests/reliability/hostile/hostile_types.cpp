#include "hostile_types.h"

#include <climits>
#include <cstring>

#include <dvdmedia.h>

namespace mivo_test {

namespace {

GUID RandomGuid(HostileRng& rng) {
  GUID g;
  const uint64_t a = rng.Next(), b = rng.Next();
  memcpy(&g, &a, 8);
  memcpy(reinterpret_cast<BYTE*>(&g) + 8, &b, 8);
  return g;
}

// A FOURCC subtype (the usual media-subtype pattern) with a random code.
GUID RandomFourccSubtype(HostileRng& rng) {
  GUID g = MEDIASUBTYPE_YUY2;
  g.Data1 = static_cast<DWORD>(rng.Next());
  return g;
}

LONG LimitDimension(HostileRng& rng, LONG usual) {
  static const LONG kValues[] = {0,   1,     2,     3,     -1,    -2,    -240,    64,      320,
                                 321, 65536, 65538, 65540, 32768, 46341, INT_MAX, INT_MIN, INT_MAX - 1};
  switch (rng.Below(4)) {
    case 0:
      return usual;
    case 1:
      return static_cast<LONG>(rng.Below(2048)) * (rng.Chance(20) ? -1 : 1);
    default:
      return rng.Pick(kValues);
  }
}

DWORD LimitU32(HostileRng& rng, DWORD usual) {
  static const DWORD kValues[] = {0, 1, 2, 3, 4, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 0x10000u};
  switch (rng.Below(4)) {
    case 0:
      return usual;
    case 1:
      return usual + static_cast<DWORD>(rng.Below(9)) - 4;
    case 2:
      return static_cast<DWORD>(rng.Next());
    default:
      return rng.Pick(kValues);
  }
}

WORD LimitU16(HostileRng& rng, WORD usual) {
  static const WORD kValues[] = {0, 1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 0x7FFF, 0x8000, 0xFFFF};
  switch (rng.Below(3)) {
    case 0:
      return usual;
    case 1:
      return static_cast<WORD>(rng.Next());
    default:
      return rng.Pick(kValues);
  }
}

REFERENCE_TIME LimitTime(HostileRng& rng, REFERENCE_TIME usual) {
  static const REFERENCE_TIME kValues[] = {0, 1, -1, 333333, 666666, 400000, LLONG_MAX, LLONG_MIN, 10000000};
  return rng.Chance(50) ? usual : rng.Pick(kValues);
}

BITMAPINFOHEADER HostileBitmap(HostileRng& rng, const GUID& subtype, const BITMAPINFOHEADER& usual) {
  BITMAPINFOHEADER bmi = usual;
  bmi.biSize = rng.Chance(80) ? sizeof(BITMAPINFOHEADER) : LimitU32(rng, sizeof(BITMAPINFOHEADER));
  bmi.biWidth = LimitDimension(rng, usual.biWidth);
  bmi.biHeight = LimitDimension(rng, usual.biHeight);
  bmi.biPlanes = rng.Chance(70) ? usual.biPlanes : LimitU16(rng, 1);
  bmi.biBitCount = rng.Chance(70) ? usual.biBitCount : LimitU16(rng, 16);
  bmi.biCompression = rng.Chance(70) ? subtype.Data1 : LimitU32(rng, subtype.Data1);
  // The image size matches the picture, lies about it, or overflows with it.
  const uint64_t picture =
      static_cast<uint64_t>(static_cast<int64_t>(bmi.biWidth) < 0 ? 0 : bmi.biWidth) *
      static_cast<uint64_t>(bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight) * bmi.biBitCount / 8;
  bmi.biSizeImage = rng.Chance(40) ? static_cast<DWORD>(picture) : LimitU32(rng, usual.biSizeImage);
  return bmi;
}

WAVEFORMATEX HostileWave(HostileRng& rng, const WAVEFORMATEX& usual) {
  WAVEFORMATEX wfx = usual;
  static const WORD kTags[] = {
      WAVE_FORMAT_PCM, WAVE_FORMAT_PCM, WAVE_FORMAT_PCM, 3 /* IEEE float */, 0xFFFE /* extensible */, 0, 2};
  wfx.wFormatTag = rng.Chance(20) ? LimitU16(rng, 1) : rng.Pick(kTags);
  static const WORD kChannels[] = {0, 1, 2, 3, 6, 8, 9, 255, 0xFFFF};
  wfx.nChannels = rng.Chance(40) ? usual.nChannels : rng.Pick(kChannels);
  static const DWORD kRates[] = {0,     1,     2,     7999,  8000,   11025,  16000,       22050,
                                 32000, 44100, 48000, 96000, 192000, 384000, 0x7FFFFFFFu, 0xFFFFFFFFu};
  wfx.nSamplesPerSec = rng.Chance(30) ? usual.nSamplesPerSec : rng.Pick(kRates);
  static const WORD kBits[] = {0, 1, 8, 16, 16, 16, 24, 32, 64, 0xFFFF};
  wfx.wBitsPerSample = rng.Chance(40) ? usual.wBitsPerSample : rng.Pick(kBits);
  const WORD align = static_cast<WORD>(wfx.nChannels * wfx.wBitsPerSample / 8);
  wfx.nBlockAlign = rng.Chance(50) ? align : LimitU16(rng, align);
  const DWORD bytes = wfx.nSamplesPerSec * wfx.nBlockAlign;
  wfx.nAvgBytesPerSec = rng.Chance(50) ? bytes : LimitU32(rng, bytes);
  static const WORD kExtra[] = {0, 0, 0, 1, 22, 0xFFFF};
  wfx.cbSize = rng.Pick(kExtra);
  return wfx;
}

// The block to hand out: the structure itself, cut short, or followed by random bytes.
void SetBlock(HostileRng& rng, CMediaType* mt, const void* block, size_t size) {
  size_t length = size;
  switch (rng.Below(5)) {
    case 0:
      length = rng.Below(static_cast<uint32_t>(size) + 1);
      break;  // every length up to the structure
    case 1:
      length = size + rng.Below(96);
      break;  // and beyond it
    default:
      break;
  }
  if (length == 0) {
    mt->ResetFormatBuffer();
    return;
  }
  BYTE* p = mt->AllocFormatBuffer(static_cast<ULONG>(length));
  if (!p) return;
  memcpy(p, block, length < size ? length : size);
  for (size_t i = size; i < length; ++i) p[i] = static_cast<BYTE>(rng.Next());
}

}  // namespace

CMediaType HostileType(HostileRng& rng, const TypeFamily& family) {
  CMediaType mt(family.good);
  static const GUID* const kMajors[] = {&MEDIATYPE_Video, &MEDIATYPE_Audio,       &MEDIATYPE_Stream,
                                        &MEDIATYPE_Text,  &MEDIATYPE_Interleaved, &GUID_NULL};
  const uint32_t major = rng.Below(10);
  if (major < 6)
    mt.SetType(kMajors[rng.Below(6)]);
  else if (major == 6) {
    const GUID g = RandomGuid(rng);
    mt.SetType(&g);
  }

  const uint32_t sub = rng.Below(10);
  if (sub < 5 && !family.subtypes.empty()) {
    mt.SetSubtype(&family.subtypes[rng.Below(static_cast<uint32_t>(family.subtypes.size()))]);
  } else if (sub == 5) {
    const GUID g = RandomFourccSubtype(rng);
    mt.SetSubtype(&g);
  } else if (sub == 6) {
    const GUID g = rng.Chance(50) ? GUID_NULL : RandomGuid(rng);
    mt.SetSubtype(&g);
  } else if (sub == 7) {
    static const GUID* const kOthers[] = {&MEDIASUBTYPE_PCM,  &MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_YUY2,
                                          &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_IEEE_FLOAT};
    mt.SetSubtype(kOthers[rng.Below(6)]);
  }

  static const GUID* const kFormats[] = {&FORMAT_VideoInfo, &FORMAT_WaveFormatEx, &FORMAT_VideoInfo2, &FORMAT_None,
                                         &GUID_NULL};
  const uint32_t format = rng.Below(10);
  bool video = family.video;
  if (format < 2) {
    const GUID* f = kFormats[rng.Below(5)];
    video = *f == FORMAT_VideoInfo || *f == FORMAT_VideoInfo2 ? true : *f == FORMAT_WaveFormatEx ? false : video;
    mt.SetFormatType(f);
  } else if (format == 2) {
    const GUID g = RandomGuid(rng);
    mt.SetFormatType(&g);
  } else {
    mt.SetFormatType(video ? &FORMAT_VideoInfo : &FORMAT_WaveFormatEx);
  }

  if (video) {
    VIDEOINFOHEADER usual = {};
    if (family.good.formattype == FORMAT_VideoInfo && family.good.cbFormat >= sizeof(VIDEOINFOHEADER))
      memcpy(&usual, family.good.pbFormat, sizeof(usual));
    if (mt.formattype == FORMAT_VideoInfo2) {
      VIDEOINFOHEADER2 vih2 = {};
      vih2.AvgTimePerFrame = LimitTime(rng, usual.AvgTimePerFrame);
      vih2.bmiHeader = HostileBitmap(rng, mt.subtype, usual.bmiHeader);
      SetBlock(rng, &mt, &vih2, sizeof(vih2));
    } else {
      VIDEOINFOHEADER vih = usual;
      vih.AvgTimePerFrame = LimitTime(rng, usual.AvgTimePerFrame);
      vih.dwBitRate = rng.Chance(90) ? usual.dwBitRate : LimitU32(rng, 0);
      if (rng.Chance(10)) vih.rcSource = {static_cast<LONG>(rng.Next()), 0, INT_MAX, -1};
      vih.bmiHeader = HostileBitmap(rng, mt.subtype, usual.bmiHeader);
      SetBlock(rng, &mt, &vih, sizeof(vih));
    }
  } else {
    WAVEFORMATEX usual = {};
    if (family.good.formattype == FORMAT_WaveFormatEx && family.good.cbFormat >= sizeof(WAVEFORMATEX))
      memcpy(&usual, family.good.pbFormat, sizeof(usual));
    const WAVEFORMATEX wfx = HostileWave(rng, usual);
    SetBlock(rng, &mt, &wfx, sizeof(wfx));
  }

  static const ULONG kSampleSizes[] = {0, 1, 4, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  if (rng.Chance(30)) mt.lSampleSize = rng.Pick(kSampleSizes);
  if (rng.Chance(20)) mt.bFixedSizeSamples = !mt.bFixedSizeSamples;
  if (rng.Chance(20)) mt.bTemporalCompression = !mt.bTemporalCompression;
  return mt;
}

}  // namespace mivo_test
