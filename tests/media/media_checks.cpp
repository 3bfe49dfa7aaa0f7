/*
 * Works out the values that test cases hold delivered samples against: a pacing schedule, picture
 * layout and likeness, and the length and level of sound. PlanarLayoutOf derives plane offsets
 * from a media type and VisibleRows turns them into row ranges for hashing; ScaledPlane brings a
 * plane to the size of a reference so that Psnr can compare them byte by byte. No function here
 * keeps state between calls.
 */
#include "media_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame_pacer.h"

namespace mivo_test {

// Drives a FramePacer with the start times alone. A frame given no copies is dropped; with spaced
// copies and a duration of 400000, three copies start 0, 400000 and 800000 after the input.
std::vector<PacedSample> Paced(const std::vector<LoggedSample>& input, double rate, bool spacedCopies) {
  std::vector<PacedSample> out;
  mivo::FramePacer pacer;
  const int64_t duration = mivo::FrameDurationForRate(rate);
  for (size_t i = 0; i < input.size(); ++i) {
    const double t = mivo::SecondsFromReferenceTime(input[i].start);
    if (i == 0) pacer.Reset(t, mivo::kMaxCopies, rate);
    const int copies = pacer.CopiesFor(t);
    for (int k = 0; k < copies; ++k) {
      const REFERENCE_TIME shift = spacedCopies ? k * duration : 0;
      out.push_back({input[i].start + shift, input[i].stop + shift, i});
    }
  }
  return out;
}

// If every byte is off by 10 the mean square is 100 and the result 28.1 dB. Equal planes are
// caught first, as they would divide by zero.
double Psnr(const uint8_t* a, const uint8_t* b, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

bool PlanarLayoutOf(const AM_MEDIA_TYPE& type, PlanarLayout* layout) {
  if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  const int w = bmi.biWidth, h = std::abs(bmi.biHeight);
  if (w <= 0 || h <= 0 || w % 2 || h % 2) return false;
  // biSizeImage tells the two paddings apart: 642x362 needs 348606 bytes unpadded and 350416 with
  // rows padded to 4. Where the width is a multiple of 8 both agree.
  for (size_t align : {size_t{1}, size_t{4}}) {
    const size_t luma = (static_cast<size_t>(w) + align - 1) / align * align;
    const size_t chroma = (static_cast<size_t>(w / 2) + align - 1) / align * align;
    if (luma * h + 2 * chroma * (h / 2) != bmi.biSizeImage) continue;
    layout->width = w;
    layout->height = h;
    layout->lumaStride = luma;
    layout->chromaStride = chroma;
    layout->firstChroma = luma * h;
    layout->secondChroma = layout->firstChroma + chroma * (h / 2);
    return true;
  }
  return false;
}

std::vector<HashedRows> VisibleRows(const AM_MEDIA_TYPE& type) {
  PlanarLayout l;
  if (type.majortype != MEDIATYPE_Video || !PlanarLayoutOf(type, &l)) return {};
  const size_t w = static_cast<size_t>(l.width), h = static_cast<size_t>(l.height);
  return {{0, w, l.lumaStride, h}, {l.firstChroma, w / 2, l.chromaStride, h / 2},
          {l.secondChroma, w / 2, l.chromaStride, h / 2}};
}

std::vector<uint8_t> ScaledPlane(const uint8_t* plane, int width, int height, size_t stride, int outWidth,
                                 int outHeight) {
  std::vector<uint8_t> out(static_cast<size_t>(outWidth) * outHeight);
  for (int y = 0; y < outHeight; ++y) {
    // Takes the source row under the centre of each output row: from 480 to 240 rows, 0 and 1 read
    // rows 1 and 3, and 239 reads 479, still inside the plane.
    const uint8_t* row = plane + static_cast<size_t>((2 * y + 1) * height / (2 * outHeight)) * stride;
    for (int x = 0; x < outWidth; ++x) out[static_cast<size_t>(y) * outWidth + x] = row[(2 * x + 1) * width / (2 * outWidth)];
  }
  return out;
}

double AudioSeconds(const std::vector<LoggedSample>& samples, const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX) - 2) return 0;
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  if (!wfx->nBlockAlign || !wfx->nSamplesPerSec) return 0;
  int64_t bytes = 0;
  // Uses the delivered length, so payloads need not have been kept.
  for (const LoggedSample& s : samples) bytes += s.length;
  return static_cast<double>(bytes / wfx->nBlockAlign) / wfx->nSamplesPerSec;
}

double Rms16(const std::vector<LoggedSample>& samples) {
  double sum = 0;
  size_t count = 0;
  for (const LoggedSample& s : samples) {
    for (size_t i = 0; i + 1 < s.payload.size(); i += 2) {
      int16_t v;
      memcpy(&v, s.payload.data() + i, 2);
      sum += static_cast<double>(v) * v;
      ++count;
    }
  }
  return count ? std::sqrt(sum / static_cast<double>(count)) / 32768.0 : 0.0;
}

}  // namespace mivo_test

namespace mivo_test {

double ToneAmplitude16(const std::vector<LoggedSample>& samples, int rate, double frequency) {
  // One DFT bin (Goertzel) over the whole stream: a tone at 110 Hz steps is in a bin of its own.
  const double w = 2.0 * 3.14159265358979323846 * frequency / rate;
  const double coefficient = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  size_t count = 0;
  // s1 and s2 carry over from block to block, so the samples count as one unbroken signal.
  for (const LoggedSample& s : samples) {
    for (size_t i = 0; i + 1 < s.payload.size(); i += 2) {
      int16_t v;
      memcpy(&v, s.payload.data() + i, 2);
      const double s0 = v / 32768.0 + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
      ++count;
    }
  }
  if (!count) return 0.0;
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  // A tone of amplitude A over N samples has magnitude A * N / 2: 0.125 over 32000 samples gives
  // 2000, and 2 * 2000 / 32000 is 0.125 again. Rounding can leave power just below zero, hence the
  // max.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(count);
}

}  // namespace mivo_test
