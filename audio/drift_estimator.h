// The audio resample filter's estimate of its input clock against the input's time stamps, for
// correcting drift without chasing the stamps' jitter: a second-order delay-locked loop over the
// block stamps, and the rate correction that follows it. Free of any platform type.
#pragma once
#include <cstdint>

#include "resample_plan.h"

namespace mivo {

// The loop's tuning, in the units the docs give them.
constexpr double kDriftLoopBandwidthHz = 0.015;  // the locked loop's natural frequency over 2 pi
constexpr double kDriftPriorSeconds = 2.0;       // weight of the nominal rate while the loop fills
constexpr double kDriftPhaseSeconds = 10.0;      // how fast the output's offset to the estimate closes
constexpr double kDriftJumpSeconds = 0.1;        // a stamp this far off the prediction starts the line anew
constexpr double kDriftCorrectionLimit = 0.05;   // the most the output rate is steered either way
// The loop is as slow as above for stamps that jitter by this much (RMS) or more, and faster in
// proportion for steadier ones, down to kDriftQuickest of those times: exact stamps are followed
// within a second, as closely as a plain drift measurement would, jittery ones are smoothed.
constexpr double kDriftJitterReference = 0.001;  // seconds RMS
constexpr double kDriftJitterSeconds = 5.0;      // how long the jitter measurement remembers
constexpr double kDriftQuickest = 0.05;
// The offset to the line closes no faster than this: the output's position is counted in whole
// frames, and a frame closed over less would flicker the rate (a frame at 32 kHz over 2 s is 16 ppm).
constexpr double kDriftQuickestPhaseSeconds = 2.0;
constexpr double kDriftSlewPpmPerSecond = 150.0;
// Output samples one steering of the resampler lasts: renewed by every stamped block, so it never
// runs out in a stream; its size gives the steering a resolution of 0.1 ppm.
constexpr int32_t kDriftSteerDistance = 10000000;

// What one stamped block told the estimate.
struct DriftObservation {
  double lineSeconds;  // the estimated time line at the block's first frame, after the stream's start
  bool jumped;         // the stamp was off by more than kDriftJumpSeconds: the line starts at it anew
};

class DriftEstimator {
 public:
  // Nothing known; inRate is the input's nominal rate (0: the estimator never leaves its start).
  void Reset(uint32_t inRate);

  // A block of frames input frames whose first frame is stamped start, on a drift time line that
  // starts at streamStart (both in 100-ns units, any values).
  DriftObservation Observe(int64_t start, int64_t streamStart, int64_t frames);
  // A block without a stamp: the prediction moves on by its frames at the estimated rate.
  void Advance(int64_t frames);

  // The input clock's estimated rate above its nominal rate, in ppm (positive: more frames per
  // second of stamps than the nominal rate); 0 before any stamp.
  double RateErrorPpm() const;
  // The output's rate correction for the next block: output frames to add per output frame
  // (negative: fewer), from the estimated rate and the distance of what was produced
  // (producedSeconds of output since the line's start) to the estimated line at lineSeconds.
  double Correction(double lineSeconds, double producedSeconds) const;
  // The correction the resampler is steered by: Correction, moved towards no faster than
  // kDriftSlewPpmPerSecond at the loop's pace, so the first seconds' estimate, still learning
  // from jittery stamps, ramps the rate instead of swinging it.
  double Steer(double lineSeconds, double producedSeconds);
  bool Started() const { return m_started; }
  // The loop's times over their values above, from the stamps' jitter (kDriftQuickest ... 1).
  double Pace() const { return m_pace; }

 private:
  uint32_t m_inRate = 0;
  bool m_started = false;
  double m_predicted = 0.0;  // the next block's first frame, seconds after the start
  double m_period = 0.0;     // seconds per input frame
  int64_t m_blocks = 0;      // stamped blocks since the start
  double m_jitterSquare = 0.0;  // the mean square of the loop's errors, seconds squared
  double m_pace = kDriftQuickest;
  double m_blockSeconds = 0.0;  // the last stamped block's length
  double m_steer = 0.0;         // the correction last steered by
};

// trunc(inRate x (lineSeconds - producedSeconds)) in input frames: the output's drift against the
// estimated line (positive: the output lags behind). Saturates as DriftFrames does.
int64_t LineDriftFrames(double lineSeconds, double producedSeconds, uint32_t inRate);

// With the estimate: the block itself is corrected (silence or skipped input) when the output is
// more than half a second off the line, or more than 50 frames just after the line jumped;
// otherwise the resampler is steered by Correction (Spread).
DriftCorrection ChooseSmoothCorrection(int64_t lineDriftFrames, uint32_t inRate, bool jumped);

// The sample_delta that, over kDriftSteerDistance output samples, makes the resampler's output
// rate 1 + correction times its nominal one: the step is shortened by correction / (1 + correction).
int32_t DriftSteerDelta(double correction);

}  // namespace mivo
