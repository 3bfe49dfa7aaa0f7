/*
 * Measures how far converted audio lags or leads its time stamps, picks a way to correct it, and
 * sizes the silence and the output buffers. The functions keep no state. ChooseCorrection reads
 * the sign of the count from DriftFrames, while FramesThatFit and OutputBufferBytes both rest on
 * ResamplerOutputBound and so share its margin.
 */
#include "resample_plan.h"

#include <algorithm>
#include <cmath>

namespace mivo {

int64_t DriftFrames(int64_t start, int64_t streamStart, int64_t bytesOut, uint32_t outBytesPerSec, uint32_t inRate) {
  const double elapsed = (static_cast<double>(start) - static_cast<double>(streamStart)) / 10000000.0;
  const double produced = static_cast<double>(bytesOut) / static_cast<double>(outBytesPerSec);
  const double frames = static_cast<double>(inRate) * (elapsed - produced);
  // Far beyond any block: keeps the conversion and the byte products below defined.
  const double limit = 1e12;
  // The negated comparison also sends a NaN to this return, where the integer conversion below
  // would be undefined.
  if (!(frames < limit)) return static_cast<int64_t>(limit);
  if (!(frames > -limit)) return -static_cast<int64_t>(limit);
  return static_cast<int64_t>(frames);
}

DriftCorrection ChooseCorrection(int64_t driftFrames, uint32_t inRate) {
  // In unsigned arithmetic: negating INT64_MIN would overflow.
  const uint64_t magnitude =
      driftFrames < 0 ? uint64_t{0} - static_cast<uint64_t>(driftFrames) : static_cast<uint64_t>(driftFrames);
  if (magnitude <= 50) return DriftCorrection::None;
  // At 48000 Hz a drift of 24000 frames is still spread, and 24001 is not.
  if (magnitude > inRate / 2) {
    return driftFrames < 0 ? DriftCorrection::SkipInput : DriftCorrection::InsertSilence;
  }
  return DriftCorrection::Spread;
}

int64_t SilenceBytes(int64_t driftBytes, int64_t inLength, int64_t outSize, double byteRatio, uint32_t blockAlign) {
  if (driftBytes <= 0 || blockAlign == 0) return 0;
  int64_t total = inLength + driftBytes;
  // With outSize 1000, byteRatio 2, inLength 400 and driftBytes 200, the 600 bytes would convert
  // to 1199. So total drops to 499, which leaves 99 bytes of silence, or 96 at blockAlign 4.
  if (byteRatio > 0 && std::trunc(static_cast<double>(total) * byteRatio - 0.5) > static_cast<double>(outSize)) {
    const double fits = std::trunc(static_cast<double>(outSize) / byteRatio - 0.5);
    total = fits < 0 ? 0 : static_cast<int64_t>(std::min(fits, static_cast<double>(total)));
  }
  const int64_t silence =
      std::max<int64_t>(0, std::min({driftBytes, total - inLength, int64_t{kMaxOutputBufferBytes}}));
  return silence - silence % blockAlign;
}

int64_t ResamplerOutputBound(int64_t frames, float ratio) {
  return static_cast<int64_t>(static_cast<float>(frames) * ratio) + 16;
}

int64_t FramesThatFit(int64_t capacityFrames, float ratio) {
  if (capacityFrames <= 16 || !(ratio > 0)) return 0;
  // Inverts the bound for a first guess: capacity 1016 at ratio 2 gives 500, whose bound is
  // exactly 1016.
  int64_t frames = static_cast<int64_t>(static_cast<double>(capacityFrames - 16) / ratio);
  // The float product may round either way; settle on the exact bound.
  while (frames > 0 && ResamplerOutputBound(frames, ratio) > capacityFrames) --frames;
  while (ResamplerOutputBound(frames + 1, ratio) <= capacityFrames) ++frames;
  return frames;
}

int64_t OutputBufferBytes(int64_t inBufferBytes, uint32_t inBlockAlign, uint32_t inRate, uint32_t outBlockAlign,
                          uint32_t outRate) {
  int64_t bytes = std::max(kMinOutputBufferBytes, inBufferBytes);
  if (inBlockAlign != 0 && inRate != 0 && outBlockAlign != 0 && outRate != 0 && inBufferBytes > 0) {
    const float ratio = static_cast<float>(outRate) / static_cast<float>(inRate);
    const double converted =
        static_cast<double>(ResamplerOutputBound(inBufferBytes / inBlockAlign, ratio)) * outBlockAlign;
    if (converted > static_cast<double>(bytes)) {
      // The cap is tested in double, before the cast.
      bytes = converted > kMaxOutputBufferBytes ? kMaxOutputBufferBytes : static_cast<int64_t>(converted);
    }
  }
  // Still needed when nothing is converted, since inBufferBytes enters bytes uncapped.
  return std::min<int64_t>(bytes, kMaxOutputBufferBytes);
}

}  // namespace mivo
