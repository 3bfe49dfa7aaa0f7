// The helpers every filter's cost cases share (cost_case.h).
#include "cost_case.h"

#include <cmath>

#include "frame_pacer.h"
#include "media_types.h"

namespace mivo_test {

namespace {

std::vector<uint8_t> Tone(int rate, int channels) {
  // A 25th of a second, to match the k40ms stamps: 44100 Hz gives 1764 frames, so 7056 bytes in
  // 16-bit stereo.
  const size_t frames = static_cast<size_t>(rate / 25);
  std::vector<uint8_t> bytes(frames * channels * 2);
  auto* v = reinterpret_cast<int16_t*>(bytes.data());
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] = static_cast<int16_t>(12000 * std::sin(i * (0.05 + 0.02 * c)));
  }
  return bytes;
}

std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
  // The i / 1280 term shifts the pattern at each 640-pixel YUY2 row; i * 7 alone repeats every 256
  // bytes, which would make those rows identical.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 1280);
  return frame;
}

}  // namespace

ChainStream Audio(int rate, int channels, long count) {
  ChainStream s;
  s.type = PcmType(rate, channels);
  s.payload = Tone(rate, channels);
  s.count = count;
  s.duration = k40ms;
  return s;
}

ChainStream Video(int w, int h, long count) {
  ChainStream s;
  s.type = VideoType(MEDIASUBTYPE_YUY2, w, h, k30fps);
  s.payload = Picture(w, h);
  s.count = count;
  s.duration = k30fps;
  return s;
}

const BITMAPINFOHEADER& Header(const ChainStream& s) {
  return reinterpret_cast<const VIDEOINFOHEADER*>(s.type.Format())->bmiHeader;
}

const WAVEFORMATEX& Wave(const ChainStream& s) { return *reinterpret_cast<const WAVEFORMATEX*>(s.type.Format()); }

std::vector<int> Copies(const ChainStream& s, double rate) {
  mivo::FramePacer pacer;
  // A fresh pacer starting at 0 makes the grants depend only on the stream's stamps and the rate.
  pacer.Reset(0.0, mivo::kMaxCopies, rate);
  std::vector<int> copies;
  for (long k = 0; k < s.count; ++k) copies.push_back(pacer.CopiesFor(mivo::SecondsFromReferenceTime(k * s.duration)));
  return copies;
}

// Needs a count above 0; 150 copies granted over 300 frames give 0.5.
double OutputsPerInput(const ChainStream& s, double rate) {
  long outputs = 0;
  for (int n : Copies(s, rate)) outputs += n;
  return static_cast<double>(outputs) / static_cast<double>(s.count);
}

// Zero rather than a negative value, which PrintRow would report as no completed pass.
double NoKernel(const ChainStream&) { return 0.0; }

}  // namespace mivo_test
