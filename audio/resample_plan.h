// The arithmetic of the audio resample filter around the channel layer: drift measurement and
// the choice of correction, the silence to insert, and the output room a block needs.
// Free of any platform type.
#pragma once
#include <cstdint>

namespace mivo {

constexpr int64_t kMinOutputBufferBytes = 192000;  // one second of 48000 Hz stereo 16-bit
constexpr int kMaxOutputBufferBytes = 64 << 20;    // what one buffer is ever asked for

// trunc(inRate x (elapsed - produced)) in input frames, elapsed from the input's time stamps
// (100-ns units), produced from the output bytes so far. Positive: the output lags behind.
// Saturates far beyond any real drift instead of overflowing. outBytesPerSec must not be 0.
int64_t DriftFrames(int64_t start, int64_t streamStart, int64_t bytesOut, uint32_t outBytesPerSec, uint32_t inRate);

enum class DriftCorrection { None, Spread, SkipInput, InsertSilence };
// With compensation on: nothing up to 50 frames, a spread correction up to half the input rate,
// beyond that the block itself is corrected.
DriftCorrection ChooseCorrection(int64_t driftFrames, uint32_t inRate);

// Bytes of silence to put before an input block of inLength bytes for a drift of driftBytes,
// limited so that the output of silence and block fits outSize bytes at byteRatio (output bytes
// per input byte). The limit takes from the silence only, never from the input; whole frames.
int64_t SilenceBytes(int64_t driftBytes, int64_t inLength, int64_t outSize, double byteRatio, uint32_t blockAlign);

// The output frames channel_resampler_run needs room for: trunc(frames x ratio) + 16, the
// product in float as the channel layer computes it (below 2^63, as for any block it takes).
int64_t ResamplerOutputBound(int64_t frames, float ratio);
// The most input frames whose bound fits capacityFrames; 0 when not even one does.
int64_t FramesThatFit(int64_t capacityFrames, float ratio);

// Output buffer size for input buffers of inBufferBytes: room for a whole input buffer converted
// (channel layer bound) or copied unchanged, at least kMinOutputBufferBytes, at most
// kMaxOutputBufferBytes. Zero block alignments or rates give the floor.
int64_t OutputBufferBytes(int64_t inBufferBytes, uint32_t inBlockAlign, uint32_t inRate, uint32_t outBlockAlign,
                          uint32_t outRate);

}  // namespace mivo
