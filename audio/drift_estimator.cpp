#include "drift_estimator.h"

#include <algorithm>
#include <cmath>

namespace mivo {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

void DriftEstimator::Reset(uint32_t inRate) {
  m_inRate = inRate;
  m_started = false;
  m_predicted = 0.0;
  m_period = inRate != 0 ? 1.0 / static_cast<double>(inRate) : 0.0;
  m_blocks = 0;
  m_jitterSquare = 0.0;
  m_pace = kDriftQuickest;
  m_blockSeconds = 0.0;
  m_steer = 0.0;
}

DriftObservation DriftEstimator::Observe(int64_t start, int64_t streamStart, int64_t frames) {
  // In double, as DriftFrames takes the difference: any two stamps, however far apart.
  const double stamp = (static_cast<double>(start) - static_cast<double>(streamStart)) / 10000000.0;
  if (m_inRate == 0 || frames <= 0) return {stamp, false};
  const double rate = static_cast<double>(m_inRate);
  if (!m_started) {
    m_started = true;
    m_predicted = stamp;
  }
  double error = stamp - m_predicted;
  bool jumped = false;
  if (!(std::fabs(error) <= kDriftJumpSeconds)) {
    // A gap or a jump in the stamps, not jitter: the line moves there; the clock's rate is kept.
    m_predicted = stamp;
    error = 0.0;
    jumped = true;
  }
  ++m_blocks;
  const double blockSeconds = static_cast<double>(frames) / rate;
  m_blockSeconds = blockSeconds;
  // The jitter is measured from the loop's own errors, a growing average at first; the loop's
  // times follow it, so steady stamps are not held to the pace jittery ones need.
  const double remember = std::max(1.0 / static_cast<double>(m_blocks), std::min(1.0, blockSeconds / kDriftJitterSeconds));
  m_jitterSquare += remember * (error * error - m_jitterSquare);
  m_pace = std::min(1.0, std::max(kDriftQuickest, std::sqrt(m_jitterSquare) / kDriftJitterReference));
  // A second-order loop (gains b = sqrt 2 w, c = w^2 for the block's w) whose first blocks weigh
  // as a least-squares fit over all stamps so far would, as if kDriftPriorSeconds of stamps at the
  // nominal rate came before them: the rate is learnt quickly without the first stamps' jitter
  // swinging it.
  const double w = 2.0 * kPi * (kDriftLoopBandwidthHz / m_pace) * blockSeconds;
  const double k = static_cast<double>(m_blocks) + kDriftPriorSeconds * m_pace / blockSeconds;
  const double b = std::max(std::sqrt(2.0) * w, 2.0 * (2.0 * k - 1.0) / (k * (k + 1.0)));
  const double c = std::max(w * w, 6.0 / (k * (k + 1.0)));
  const double line = m_predicted + b * error;
  m_period += c * error / static_cast<double>(frames);
  // Stamps that jump by just under the limit on every block could pull the rate anywhere; no
  // clock is off by half.
  m_period = std::min(2.0 / rate, std::max(0.5 / rate, m_period));
  m_predicted = line + static_cast<double>(frames) * m_period;
  return {line, jumped};
}

void DriftEstimator::Advance(int64_t frames) {
  if (m_started && frames > 0) m_predicted += static_cast<double>(frames) * m_period;
}

double DriftEstimator::RateErrorPpm() const {
  if (!m_started || !(m_period > 0.0)) return 0.0;
  return (1.0 / (m_period * static_cast<double>(m_inRate)) - 1.0) * 1e6;
}

double DriftEstimator::Correction(double lineSeconds, double producedSeconds) const {
  if (!m_started) return 0.0;
  // A frame of input lasts m_period on the line and 1 / rate as converted; the offset to the line
  // closes over kDriftPhaseSeconds, slowly enough that what is left of the stamps' jitter in the
  // line does not reach the output's rate.
  const double correction = (m_period * static_cast<double>(m_inRate) - 1.0) +
                            (lineSeconds - producedSeconds) / std::max(kDriftQuickestPhaseSeconds, kDriftPhaseSeconds * m_pace);
  if (std::isnan(correction)) return 0.0;
  return std::min(kDriftCorrectionLimit, std::max(-kDriftCorrectionLimit, correction));
}

double DriftEstimator::Steer(double lineSeconds, double producedSeconds) {
  const double target = Correction(lineSeconds, producedSeconds);
  const double most = kDriftSlewPpmPerSecond * 1e-6 * m_blockSeconds / m_pace;
  m_steer = std::min(m_steer + most, std::max(m_steer - most, target));
  return m_steer;
}

int64_t LineDriftFrames(double lineSeconds, double producedSeconds, uint32_t inRate) {
  const double frames = static_cast<double>(inRate) * (lineSeconds - producedSeconds);
  const double limit = 1e12;
  if (!(frames < limit)) return static_cast<int64_t>(limit);
  if (!(frames > -limit)) return -static_cast<int64_t>(limit);
  return static_cast<int64_t>(frames);
}

DriftCorrection ChooseSmoothCorrection(int64_t lineDriftFrames, uint32_t inRate, bool jumped) {
  const DriftCorrection plain = ChooseCorrection(lineDriftFrames, inRate);
  if (plain == DriftCorrection::SkipInput || plain == DriftCorrection::InsertSilence) return plain;
  // After a jump the line is the new stamp: what separates the output from it is a gap or an
  // overlap in the input, not drift, and goes at once.
  if (jumped && plain == DriftCorrection::Spread) {
    return lineDriftFrames < 0 ? DriftCorrection::SkipInput : DriftCorrection::InsertSilence;
  }
  return DriftCorrection::Spread;
}

int32_t DriftSteerDelta(double correction) {
  if (std::isnan(correction)) return 0;
  if (!(correction > -kDriftCorrectionLimit)) correction = -kDriftCorrectionLimit;
  if (!(correction < kDriftCorrectionLimit)) correction = kDriftCorrectionLimit;
  const double delta = static_cast<double>(kDriftSteerDistance) * correction / (1.0 + correction);
  return static_cast<int32_t>(std::lround(delta));
}

}  // namespace mivo
