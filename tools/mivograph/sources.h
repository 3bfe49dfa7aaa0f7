// The content and exact times of the host's sources.
//   audio block k (F(k) frames before it): start ⌊10^7 × F(k) × clock / rate⌋ + J(k), stop where block k + 1 starts
//   video frame k at N/D frames per second: start ⌊10^7 × k × D × clock / N⌋ + J(k), stop where frame k + 1 starts
// J(k) is the stamp jitter at boundary k (stamp_jitter.h), 0 without jitter=.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "exact_time.h"
#include "host_source.h"
#include "media_format.h"
#include "stamp_jitter.h"

namespace mivograph {

struct PcmFormat {
  int rate = 44100;
  int channels = 2;
  int bits = 16;
  int BlockAlign() const { return channels * bits / 8; }
};

// PCM from a WAV file: its format, where its data starts and how many frames it holds.
struct WavInfo {
  PcmFormat format;
  long dataOffset = 0;
  uint64_t frames = 0;
};
// False with *error when the file is not a PCM WAVE file.
bool ReadWavInfo(FILE* file, WavInfo* info, std::string* error);

struct ToneSettings {
  double freq = 440.0;
  double amplitude = 0.5;  // of full scale
  PcmFormat format;
  uint64_t frames = 0;
  uint32_t block = 0;
  Rational clock{1, 1};
  StampJitter jitter;
};
// The tone's value of one channel at frame n: round(amplitude × 32767 × sin(2π × freq × n / rate)).
int16_t ToneValue(const ToneSettings& tone, uint64_t n);

std::unique_ptr<SampleGenerator> MakeToneGenerator(const ToneSettings& tone);
// Takes the open file; the generator closes it.
std::unique_ptr<SampleGenerator> MakeWavGenerator(FILE* file, const WavInfo& info, uint32_t block,
                                                  const Rational& clock, const StampJitter& jitter = StampJitter());
// ⌊10^7 × frames × clock / rate⌋: one block's length on the time line, a live source's latency.
REFERENCE_TIME BlockTime(uint32_t frames, int rate, const Rational& clock);

struct VideoSettings {
  VideoFormat format = VideoFormat::YUY2;
  int width = 640;
  int height = 480;
  Rational fps{30, 1};
  Rational clock{1, 1};
  uint64_t count = 0;
  StampJitter jitter;
};
// Frame k starts at ⌊k × scale / divisor⌋ before jitter: scale = 10^7 × D × clock's numerator,
// divisor = N × clock's denominator, reduced; false when they do not fit 64 bits.
bool VideoTimeLine(const Rational& fps, const Rational& clock, uint64_t* scale, uint64_t* divisor);
// Frame k of the moving test pattern, in the settings' format.
void DrawTestFrame(const VideoSettings& video, uint64_t k, uint8_t* frame);

std::unique_ptr<SampleGenerator> MakeTestVideoGenerator(const VideoSettings& video);
std::unique_ptr<SampleGenerator> MakeRawVideoGenerator(FILE* file, const VideoSettings& video);

}  // namespace mivograph
