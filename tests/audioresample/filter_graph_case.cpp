// AudioResample in the platform's graph: filter_graph_test's case of this filter (filter_graph_case.h).
#include "filter_graph_case.h"

#include <mivo/iaudioresample.h>
#include <mivo/mivo_clsids.h>

using namespace mivo_test;

namespace filter_graph {
namespace {

// Power of one frequency in a run of samples (Goertzel).
double Power(const std::vector<int16_t>& x, double frequency, int rate) {
  // Radians the tone advances per sample; 1000 Hz at 22050 gives about 0.285, and k about 1.919.
  const double w = 2 * 3.141592653589793 * frequency / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Squared magnitude, independent of phase. It isn't divided by the length, so only runs of equal
  // length compare.
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

constexpr int kResampleRate = 22050;
constexpr double kTone = 1000.0;

// Splits the interleaved output into its two channels, then checks time stamps, length, tone and
// the relation between left and right.
void ExpectToneAtTheNewRate(const Medium&, const std::vector<ReceivedSample>& samples) {
  std::vector<int16_t> left, right;
  // Below zero, so a first sample starting at 0 passes the strictly rising check.
  REFERENCE_TIME lastStart = -1;
  ASSERT_FALSE(samples.empty());
  EXPECT_TRUE(samples.front().discontinuity);
  for (const ReceivedSample& s : samples) {
    EXPECT_EQ(s.timeResult, S_OK);
    EXPECT_GT(s.start, lastStart);
    lastStart = s.start;
    const auto* v = reinterpret_cast<const int16_t*>(s.payload.data());
    // The payload is in bytes, two to a value; the bound leaves out a frame without its right
    // half.
    for (size_t i = 0; i + 1 < s.payload.size() / 2; i += 2) {
      left.push_back(v[i]);
      right.push_back(v[i + 1]);
    }
  }
  // Two seconds; one 40 ms block at the output rate is the rounding allowed.
  const long expectedFrames = kResampleRate * 2, blockFrames = kResampleRate / 25;
  // 44100 frames expected, give or take 882.
  EXPECT_NEAR(static_cast<long>(left.size()), expectedFrames, blockFrames);
  // The slice below ends at frame 11025 + 4410 = 15435; a shorter output must stop here, before
  // the iterators run past its end.
  ASSERT_GT(left.size(), static_cast<size_t>(kResampleRate / 2 + 4410));
  // Away from the stream's edges: the tone dominates, and right is still minus left.
  std::vector<int16_t> middle(left.begin() + kResampleRate / 2, left.begin() + kResampleRate / 2 + 4410);
  // 4410 frames are 0.2 s, a whole number of cycles for each frequency tested (200 at 1000 Hz, 100
  // at 500 Hz), so the tone doesn't leak into the others.
  const double atTone = Power(middle, kTone, kResampleRate);
  for (double other : {500.0, 1500.0, 3000.0, 7000.0}) {
    SCOPED_TRACE(other);
    // A factor of 1000 in power is 30 dB.
    EXPECT_GT(atTone, 1000 * Power(middle, other, kResampleRate));
  }
  // The step of 997 frames is no multiple of the tone's 22.05-frame period, so the checks land on
  // varying phases. One unit of difference allows for rounding.
  for (size_t i = kResampleRate / 2; i < left.size() - 100; i += 997) EXPECT_NEAR(right[i], -left[i], 1);
}

RegisteredCase registered(GraphCase{"AudioResample_WaveFileComesOutAtTheNewRateWithItsTone",
                                    &CLSID_MivoAudioResample,
                                    true,
                                    {44100, 2, 2,
                                     [](size_t n) {
                                       // Right is minus left.
                                       std::vector<int16_t> pcm(n);
                                       // n counts single values, not frames, so there are n / 2
                                       // frames of two.
                                       for (size_t i = 0; i < n / 2; ++i) {
                                         // The product is already floating point when divided by
                                         // 44100, so no fraction is lost. The peak of 12000 leaves
                                         // headroom in 16 bits, and its negation fits too.
                                         const auto v = static_cast<int16_t>(
                                             std::lround(12000 * std::sin(2 * 3.141592653589793 * kTone * i / 44100)));
                                         pcm[2 * i] = v;
                                         pcm[2 * i + 1] = static_cast<int16_t>(-v);
                                       }
                                       return pcm;
                                     }},
                                    {},
                                    [](IBaseFilter* f) {
                                      auto control = Control<IAudioResample>(f, IID_IAudioResample);
                                      ASSERT_TRUE(control);
                                      // Two channels of 16 bits, because ExpectToneAtTheNewRate
                                      // reads the payload as stereo int16_t.
                                      ASSERT_EQ(control->SetOutputFormat(kResampleRate, 2, 16), S_OK);
                                    },
                                    [](IBaseFilter* f) {
                                      auto control = Control<IAudioResample>(f, IID_IAudioResample);
                                      ASSERT_TRUE(control);
                                      int inRate = 0, inChannels = 0, inBits = 0;
                                      EXPECT_EQ(control->GetInputFormat(&inRate, &inChannels, &inBits), S_OK);
                                      // The input side still reports the file's own format, not
                                      // the output format set above.
                                      EXPECT_EQ(inRate, 44100);
                                      EXPECT_EQ(inChannels, 2);
                                      EXPECT_EQ(inBits, 16);
                                    },
                                    nullptr,
                                    ExpectToneAtTheNewRate,
                                    nullptr});

}  // namespace
}  // namespace filter_graph
