#include "drift_estimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "channel_resampler.h"
#include "resample_plan.h"
#include "test_rng.h"

namespace mivo_test {
namespace {

using mivo::DriftEstimator;

// A capture device: blocks of frames at its own clock, rate x (1 + drift) frames per second of
// the stamps' clock, each stamp moved by a uniform amount within +-jitter. Stamps in 100 ns.
class Device {
 public:
  Device(uint32_t rate, double driftPpm, double jitterSeconds, uint64_t seed, double originSeconds = 12.5)
      : m_actual(rate * (1.0 + driftPpm * 1e-6)), m_origin(originSeconds), m_jitter(seed, jitterSeconds) {}
  // The true time of the next block's first frame, seconds.
  double TrueTime() const { return m_origin + static_cast<double>(m_frames) / m_actual; }
  int64_t NextStamp() { return std::llround((TrueTime() + m_jitter.Next()) * 1e7); }
  void Produced(int64_t frames) { m_frames += frames; }

 private:
  double m_actual;
  double m_origin;
  int64_t m_frames = 0;
  UniformJitter m_jitter;
};

TEST(DriftEstimator, StartsAtTheFirstStampAndTheNominalRate) {
  DriftEstimator e;
  e.Reset(48000);
  EXPECT_FALSE(e.Started());
  EXPECT_EQ(e.RateErrorPpm(), 0.0);
  EXPECT_EQ(e.Correction(0.0, 0.0), 0.0) << "nothing known: nothing to correct";
  e.Advance(480);  // unstamped blocks before the first stamp move nothing
  const mivo::DriftObservation first = e.Observe(0, 0, 480);
  EXPECT_TRUE(e.Started());
  EXPECT_EQ(first.lineSeconds, 0.0);
  EXPECT_FALSE(first.jumped);
  // Exact stamps at the nominal rate: the line is the stamps, the rate and the correction 0.
  for (int k = 1; k <= 500; ++k) {
    const mivo::DriftObservation o = e.Observe(k * 100000LL, 0, 480);
    ASSERT_NEAR(o.lineSeconds, k * 0.01, 1e-12) << "block " << k;
    ASSERT_FALSE(o.jumped);
  }
  EXPECT_NEAR(e.RateErrorPpm(), 0.0, 1e-6);
  EXPECT_NEAR(e.Correction(5.0, 5.0), 0.0, 1e-12);
  // Exact stamps: the loop at its quickest, the offset closed over its shortest time. Output
  // behind the line by 10 ms: 5000 ppm more output.
  EXPECT_EQ(e.Pace(), mivo::kDriftQuickest);
  EXPECT_NEAR(e.Correction(5.0, 4.99), 0.01 / mivo::kDriftQuickestPhaseSeconds, 1e-9);
  EXPECT_EQ(e.Correction(5.0, 0.0), mivo::kDriftCorrectionLimit) << "limited";
  EXPECT_EQ(e.Correction(0.0, 5.0), -mivo::kDriftCorrectionLimit);
}

TEST(DriftEstimator, AMissingStampMovesThePredictionOnAndAJumpStartsTheLineAnew) {
  DriftEstimator e;
  e.Reset(48000);
  for (int k = 0; k < 100; ++k) e.Observe(k * 100000LL, 0, 480);
  // Block 100 comes without a stamp: block 101's stamp is where the prediction expects it.
  e.Advance(480);
  mivo::DriftObservation o = e.Observe(101 * 100000LL, 0, 480);
  EXPECT_FALSE(o.jumped);
  EXPECT_NEAR(o.lineSeconds, 1.01, 1e-12);
  // 99 ms off is jitter the loop smooths; 101 ms off is a jump the line follows at once.
  o = e.Observe(102 * 100000LL + 990000, 0, 480);
  EXPECT_FALSE(o.jumped);
  EXPECT_LT(o.lineSeconds, 1.03);
  DriftEstimator j;
  j.Reset(48000);
  for (int k = 0; k < 100; ++k) j.Observe(k * 100000LL, 0, 480);
  o = j.Observe(100 * 100000LL + 1010000, 0, 480);
  EXPECT_TRUE(o.jumped);
  EXPECT_EQ(o.lineSeconds, 1.101);
  EXPECT_NEAR(j.RateErrorPpm(), 0.0, 1e-6) << "the clock's rate is kept";
  o = j.Observe(101 * 100000LL + 1010000, 0, 480);
  EXPECT_FALSE(o.jumped);
  EXPECT_NEAR(o.lineSeconds, 1.111, 1e-12) << "and the line goes on from the new stamp";
}

TEST(DriftEstimator, NoRateOrNoFramesEstimatesNothing) {
  DriftEstimator e;
  e.Reset(0);
  EXPECT_EQ(e.Observe(5000000, 0, 480).lineSeconds, 0.5);
  EXPECT_FALSE(e.Started());
  EXPECT_EQ(e.RateErrorPpm(), 0.0);
  e.Reset(48000);
  e.Observe(0, 0, 0);
  EXPECT_FALSE(e.Started());
  EXPECT_EQ(e.Correction(1.0, 0.0), 0.0);
}

TEST(DriftEstimator, HostileStampsKeepTheEstimateBounded) {
  DriftEstimator e;
  e.Reset(48000);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  EXPECT_FALSE(e.Observe(kMax, kMin, 480).jumped) << "the first stamp starts the line, wherever it is";
  EXPECT_TRUE(e.Observe(kMin, kMax, 480).jumped);
  EXPECT_TRUE(std::isfinite(e.RateErrorPpm()));
  // Stamps that run ahead by just under the jump limit on every block, in blocks of a second.
  DriftEstimator fast;
  fast.Reset(48000);
  for (int k = 0; k < 1000; ++k) fast.Observe(k * 10990000LL, 0, 48000);
  EXPECT_GE(fast.RateErrorPpm(), -500000.0);
  EXPECT_LE(fast.RateErrorPpm(), 1000000.0);
  EXPECT_LE(std::fabs(fast.Correction(1000, 0)), mivo::kDriftCorrectionLimit);
}

TEST(DriftEstimator, SteerDelta) {
  const struct {
    double correction;
    int32_t delta;
  } kCases[] = {
      {0.0, 0},
      {500e-6, 4998},   // 1e7 x 5e-4 / 1.0005 = 4997.50...
      {-500e-6, -5003},  // 1e7 x -5e-4 / 0.9995 = -5002.50...
      {0.05, 476190},
      {0.2, 476190},      // limited to 5 %
      {-0.2, -526316},    // -5 %: 1e7 x -0.05 / 0.95
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 476190},
  };
  for (const auto& c : kCases) EXPECT_EQ(mivo::DriftSteerDelta(c.correction), c.delta) << c.correction;
}

// The estimate converges to the device's drift within withinPpm by bySeconds, and stays there
// until untilSeconds.
struct ConvergenceCase {
  uint32_t rate;
  int frames;
  double driftPpm;
  double jitterSeconds;
  double bySeconds;
  double withinPpm;
};

const ConvergenceCase kConvergence[] = {
    {48000, 480, 500, 0.0, 60, 5},  // exact stamps
    {48000, 480, -500, 0.0, 60, 5},
    {48000, 480, 2000, 0.0, 60, 5},
    {44100, 441, -2000, 0.0, 60, 5},
    {48000, 480, 500, 0.002, 60, 10},  // +-2 ms on 10 ms blocks
    {48000, 480, -2000, 0.002, 60, 10},
    {48000, 480, 500, 0.010, 60, 60},  // +-10 ms on 10 ms blocks
    {48000, 480, -500, 0.010, 60, 60},
    {44100, 1764, 2000, 0.010, 60, 80},   // +-10 ms on 40 ms blocks: a quarter of the stamps
    {48000, 1920, -2000, 0.002, 60, 20},  // +-2 ms on 40 ms blocks
};

TEST(DriftEstimator, ConvergesToTheDeviceDrift) {
  constexpr double kUntilSeconds = 600;
  int index = 0;
  for (const ConvergenceCase& c : kConvergence) {
    SCOPED_TRACE(testing::Message() << "case " << index++ << ": " << c.rate << " Hz, " << c.frames << "-frame blocks, "
                                    << c.driftPpm << " ppm, jitter " << c.jitterSeconds * 1000 << " ms");
    Device device(c.rate, c.driftPpm, c.jitterSeconds, 1234 + index);
    DriftEstimator e;
    e.Reset(c.rate);
    int64_t first = 0;
    double worst = 0;
    for (int64_t frames = 0; frames < static_cast<int64_t>(kUntilSeconds * c.rate); frames += c.frames) {
      const int64_t stamp = device.NextStamp();
      if (frames == 0) first = stamp;
      ASSERT_FALSE(e.Observe(stamp, first, c.frames).jumped);
      device.Produced(c.frames);
      if (static_cast<double>(frames) >= c.bySeconds * c.rate) worst = std::max(worst, std::fabs(e.RateErrorPpm() - c.driftPpm));
    }
    EXPECT_LE(worst, c.withinPpm);
  }
}

// The same estimate in every build, to the last bit: the stamps are integers and every step is
// IEEE double arithmetic done in one order.
TEST(DriftEstimator, LiteralValues) {
  Device device(48000, 500, 0.010, 42);
  DriftEstimator e;
  e.Reset(48000);
  int64_t first = 0;
  std::vector<double> lines, rates;
  for (int k = 0; k < 6000; ++k) {
    const int64_t stamp = device.NextStamp();
    if (k == 0) first = stamp;
    const double line = e.Observe(stamp, first, 480).lineSeconds;
    device.Produced(480);
    if (k == 99 || k == 999 || k == 5999) {
      lines.push_back(line);
      rates.push_back(e.RateErrorPpm());
    }
  }
  char text[200];
  snprintf(text, sizeof text, "%.17g %.17g %.17g | %.17g %.17g %.17g", lines[0], lines[1], lines[2], rates[0], rates[1],
           rates[2]);
  EXPECT_STREQ(text, "0.98491114503875965 9.97839113135249 59.955222945821035 | 2256.9536923120472 890.22536276761593 490.60505223907921");
}

// The filter's correction loop in miniature: the device's blocks through the estimate and the
// real channel resampler, steered as the filter steers it (smooth) or as it corrects without the
// estimate. Rate: the resampler's step against its nominal one, as output frames added per
// frame; position: where the output puts each block's first frame against the device's true
// time line, from the first stamp.
struct LoopFigures {
  double worstSwingPpm = 0;     // the most the rate moves within any half second after convergence
  double worstPositionMs = 0;   // the farthest the audio gets from the device's time line after convergence
  int64_t blocksCorrected = 0;  // blocks whose correction changed the resampler's step
  int64_t blocks = 0;
};

LoopFigures RunLoop(bool smooth, uint32_t inRate, uint32_t outRate, int frames, double driftPpm, double jitterSeconds,
                    double seconds, double convergedSeconds) {
  Device device(inRate, driftPpm, jitterSeconds, 2027);
  DriftEstimator e;
  e.Reset(inRate);
  ChannelResampler* resampler = channel_resampler_init(1, 1, static_cast<int>(outRate), static_cast<int>(inRate));
  EXPECT_NE(resampler, nullptr);
  LoopFigures figures;
  if (!resampler) return figures;
  std::vector<int16_t> input(static_cast<size_t>(frames), 0);
  std::vector<int16_t> output(static_cast<size_t>(frames) * outRate / inRate + 64);
  const int perHalfSecond = static_cast<int>(inRate / 2 / frames);
  std::vector<double> window;  // the rate of the last half second's blocks
  int64_t first = 0, produced = 0;
  int32_t lastStep = resampler->core->step;
  const uint32_t outBytesPerSec = outRate * 2;
  for (int64_t k = 0; k < static_cast<int64_t>(seconds * inRate / frames); ++k) {
    const double trueTime = device.TrueTime();
    const int64_t stamp = device.NextStamp();
    if (k == 0) first = stamp;
    const double producedSeconds = static_cast<double>(produced) / outRate;
    if (smooth) {
      const mivo::DriftObservation o = e.Observe(stamp, first, frames);
      const int64_t drift = static_cast<int64_t>(inRate * (o.lineSeconds - producedSeconds));
      EXPECT_LE(std::llabs(drift), static_cast<int64_t>(inRate / 2)) << "never corrected at once";
      polyphase_compensate(resampler->core, mivo::DriftSteerDelta(e.Steer(o.lineSeconds, producedSeconds)),
                           mivo::kDriftSteerDistance);
    } else {
      const int64_t drift = mivo::DriftFrames(stamp, first, produced * 2, outBytesPerSec, inRate);
      if (mivo::ChooseCorrection(drift, inRate) == mivo::DriftCorrection::Spread) {
        polyphase_compensate(resampler->core, static_cast<int>(drift), static_cast<int>(inRate / 2));
      }
    }
    const double rate = static_cast<double>(resampler->core->ideal_step) / resampler->core->step - 1.0;
    if (resampler->core->step != lastStep) ++figures.blocksCorrected;
    lastStep = resampler->core->step;
    const double seconds = static_cast<double>(k) * frames / inRate;
    if (seconds >= convergedSeconds) {
      const double position = (static_cast<double>(first) / 1e7 + producedSeconds) - trueTime;
      figures.worstPositionMs = std::max(figures.worstPositionMs, std::fabs(position) * 1000);
      window.push_back(rate);
      if (static_cast<int>(window.size()) > perHalfSecond) window.erase(window.begin());
      const auto [low, high] = std::minmax_element(window.begin(), window.end());
      figures.worstSwingPpm = std::max(figures.worstSwingPpm, (*high - *low) * 1e6);
    }
    produced += channel_resampler_run(resampler, output.data(), input.data(), frames);
    device.Produced(frames);
    ++figures.blocks;
  }
  channel_resampler_close(resampler);
  return figures;
}

TEST(DriftEstimator, TenMillisecondJitterOnTenMillisecondBlocksLeavesTheRateSteadyAndTheAudioOnTheDeviceTimeLine) {
  constexpr double kSeconds = 900, kConverged = 60;
  const LoopFigures smooth = RunLoop(true, 48000, 44100, 480, 500, 0.010, kSeconds, kConverged);
  const LoopFigures today = RunLoop(false, 48000, 44100, 480, 500, 0.010, kSeconds, kConverged);
  printf("smooth: swing %.1f ppm, position %.3f ms, %lld of %lld blocks steered\n", smooth.worstSwingPpm,
         smooth.worstPositionMs, static_cast<long long>(smooth.blocksCorrected), static_cast<long long>(smooth.blocks));
  printf("without: swing %.1f ppm, position %.3f ms, %lld of %lld blocks corrected\n", today.worstSwingPpm,
         today.worstPositionMs, static_cast<long long>(today.blocksCorrected), static_cast<long long>(today.blocks));
  EXPECT_LE(smooth.worstSwingPpm, 100.0);
  EXPECT_LE(smooth.worstPositionMs, 2.0);
  // What the estimate takes away: the correction without it chases the stamps.
  EXPECT_GT(today.worstSwingPpm, 1000.0);
}

// Exact stamps are followed from the first second: the loop learns that they do not jitter and
// runs at its quickest. The rate still moves as it settles in the first seconds, and then by a
// frame closed over the shortest phase time (a 32 kHz frame over 2 s is 16 ppm).
TEST(DriftEstimator, ExactStampsHoldTheDriftAsClosely) {
  for (double drift : {500.0, -500.0, 2000.0, -2000.0}) {
    const LoopFigures smooth = RunLoop(true, 44100, 32000, 441, drift, 0.0, 300, 1);
    printf("exact stamps, %+.0f ppm: swing %.2f ppm, position %.3f ms\n", drift, smooth.worstSwingPpm,
           smooth.worstPositionMs);
    EXPECT_LE(smooth.worstPositionMs, 1.2) << drift << " ppm";
    EXPECT_LE(smooth.worstSwingPpm, 80.0) << drift << " ppm";
  }
}

// The steering ramps: from one block to the next it moves by at most the slew over the block at
// the loop's pace, however the first stamps jitter, so the start does not swing the rate.
TEST(DriftEstimator, SteeringMovesNoFasterThanTheSlew) {
  for (double jitter : {0.0, 0.002, 0.010}) {
    Device device(48000, 2000, jitter, 11);
    DriftEstimator e;
    e.Reset(48000);
    int64_t first = 0;
    double produced = 0, last = 0, furthest = 0;
    for (int k = 0; k < 6000; ++k) {
      const int64_t stamp = device.NextStamp();
      if (k == 0) first = stamp;
      const mivo::DriftObservation o = e.Observe(stamp, first, 480);
      const double steer = e.Steer(o.lineSeconds, produced);
      const double most = mivo::kDriftSlewPpmPerSecond * 1e-6 * 0.01 / e.Pace();
      ASSERT_LE(std::fabs(steer - last), most * (1 + 1e-9)) << "block " << k << ", jitter " << jitter;
      furthest = std::max(furthest, std::fabs(steer));
      last = steer;
      produced += 0.01 * (1 + steer);
      device.Produced(480);
    }
    EXPECT_GT(furthest, 1500e-6) << "it does reach the drift, jitter " << jitter;
  }
}

// The loop's pace follows the stamps' jitter: quickest for exact stamps, as slow as its tuning
// for 1 ms RMS and more, in between in proportion.
TEST(DriftEstimator, PaceFollowsTheJitter) {
  struct Case {
    double jitterSeconds;  // uniform within +-this: RMS is this over sqrt 3
    double low, high;
  };
  const Case kCases[] = {{0.0, mivo::kDriftQuickest, mivo::kDriftQuickest}, {0.0005, 0.2, 0.4}, {0.002, 1.0, 1.0}, {0.010, 1.0, 1.0}};
  for (const Case& c : kCases) {
    Device device(48000, 500, c.jitterSeconds, 7);
    DriftEstimator e;
    e.Reset(48000);
    int64_t first = 0;
    for (int k = 0; k < 3000; ++k) {
      const int64_t stamp = device.NextStamp();
      if (k == 0) first = stamp;
      e.Observe(stamp, first, 480);
      device.Produced(480);
    }
    EXPECT_GE(e.Pace(), c.low) << c.jitterSeconds;
    EXPECT_LE(e.Pace(), c.high) << c.jitterSeconds;
  }
}

}  // namespace
}  // namespace mivo_test
