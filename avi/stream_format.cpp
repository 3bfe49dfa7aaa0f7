#include "stream_format.h"

#include "riff_bytes.h"

namespace mivo::avi {
namespace {

constexpr size_t kMaxFormat = 1u << 20;  // a palette or an extension beyond this is not a format
constexpr uint16_t kWavePcm = 1, kWaveFloat = 3, kWaveExtensible = 0xFFFE;

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

}  // namespace

bool CheckVideo(const VideoFormat& in, StreamFormat& out) {
  const std::vector<uint8_t>& b = in.bitmapInfo;
  if (b.size() < 40 || b.size() > kMaxFormat || in.framePeriod <= 0) return false;
  const uint32_t biSize = Get32(&b[0]);
  if (biSize < 40 || biSize > b.size()) return false;
  const int32_t width = int32_t(Get32(&b[4]));
  const int32_t height = int32_t(Get32(&b[8]));
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  const uint32_t compression = Get32(&b[16]);

  out = StreamFormat{};
  out.video = true;
  out.strf = b;
  // BI_RGB and BI_BITFIELDS are DIBs; anything else (YV12, YUY2, ...) is named by its FOURCC.
  out.uncompressed = compression == 0 || compression == 3;
  out.handler = out.uncompressed ? 0 : compression;
  out.width = uint32_t(width);
  out.height = uint32_t(height < 0 ? -int64_t(height) : height);
  if (in.rate != 0 && in.scale != 0) {
    out.rate = in.rate;
    out.scale = in.scale;
  } else {
    // 10^7 / framePeriod frames per second, reduced so both fit strh.
    const uint64_t g = Gcd(10000000, uint64_t(in.framePeriod));
    const uint64_t scale = uint64_t(in.framePeriod) / g;
    if (scale > UINT32_MAX) return false;
    out.rate = uint32_t(10000000 / g);
    out.scale = uint32_t(scale);
  }
  return true;
}

bool CheckAudio(const AudioFormat& in, StreamFormat& out) {
  const std::vector<uint8_t>& w = in.waveFormat;
  if (w.size() < 16 || w.size() > kMaxFormat) return false;
  const uint16_t tag = Get16(&w[0]);
  const uint16_t channels = Get16(&w[2]);
  const uint32_t samplesPerSec = Get32(&w[4]);
  const uint32_t avgBytesPerSec = Get32(&w[8]);
  const uint16_t blockAlign = Get16(&w[12]);
  const uint16_t bits = Get16(&w[14]);
  if (channels == 0 || samplesPerSec == 0 || avgBytesPerSec == 0 || blockAlign == 0) return false;
  size_t size = 16;  // PCMWAVEFORMAT: PCM only
  if (w.size() >= 18) {
    const uint16_t cbSize = Get16(&w[16]);
    if (cbSize > w.size() - 18) return false;
    size = 18 + size_t(cbSize);
  } else if (tag != kWavePcm || w.size() != 16) {
    return false;
  }
  uint32_t sub = tag;
  if (tag == kWaveExtensible) {
    if (size < 18 + 22) return false;
    sub = Get32(&w[24]);  // the SubFormat GUID's first field is the format tag it stands for
  }

  out = StreamFormat{};
  out.strf.assign(w.begin(), w.begin() + std::ptrdiff_t(size));
  out.rate = avgBytesPerSec;
  out.scale = blockAlign;
  out.sampleSize = blockAlign;
  out.avgBytesPerSec = avgBytesPerSec;
  out.blockAlign = blockAlign;
  // Silence is written by the byte rate: only where it is the sample rate's blocks.
  out.silenceKnown = (sub == kWavePcm || sub == kWaveFloat) &&
                     uint64_t(avgBytesPerSec) == uint64_t(samplesPerSec) * blockAlign;
  out.silenceByte = sub == kWavePcm && bits == 8 ? 0x80 : 0;
  return true;
}

}  // namespace mivo::avi
