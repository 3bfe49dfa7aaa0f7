#include "frame_pacer.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace mivo {
namespace {

constexpr double kUnitsPerSecond = 10000000.0;

// Input whose timing jitters by up to about one output period neither drops nor repeats
// frames: only a lag beyond 1.1 periods does.
constexpr double kDeadBand = 1.1;

// 2^63: the first duration that no longer fits a signed 64-bit REFERENCE_TIME.
constexpr double kDurationLimit = 9223372036854775808.0;

int32_t CopiesForLag(double lag, int32_t cap) {
  if (lag < -kDeadBand) return 0;
  if (lag > kDeadBand) {
    // Rounding half up. Compared with the cap as a double first: lag + 0.5 may not fit
    // 32 bits, and converting it then would be undefined.
    const double rounded = lag + 0.5;
    return rounded >= static_cast<double>(cap) ? cap : static_cast<int32_t>(rounded);
  }
  return 1;  // inside the dead band, and for a lag that is not a number
}

// A negative cap grants nothing rather than a negative count.
int32_t Capped(int32_t n, int32_t cap) {
  if (n > cap) n = cap;
  return n < 0 ? 0 : n;
}

}  // namespace

void FramePacer::Reset(double originSeconds, int cap, double rate) {
  m_dOrigin = originSeconds;
  m_nCap = cap;
  m_dRate = rate;
  m_dPeriod = 1.0 / rate;
  m_nEmitted = 0;
  m_dLastLag = 0.0;
}

int FramePacer::CopiesFor(double timeSeconds) {
  int32_t n = 1;  // unpaced: a rate without a meaningful period
  m_dLastLag = 0.0;
  if (IsUsableFrameRate(m_dRate)) {
    // Divided by the stored period, not multiplied by the rate: at half-way lags the two
    // round differently, and the subtractions come first for the same reason.
    const double lag = ((timeSeconds - m_dOrigin) - static_cast<double>(m_nEmitted) / m_dRate) / m_dPeriod;
    n = CopiesForLag(lag, m_nCap);
    m_dLastLag = lag;
  }
  n = Capped(n, m_nCap);

  // Rather than let the 32-bit count overflow on a very long run, move the schedule's
  // origin to the next due time and count from there; the pacing goes on unchanged.
  if (n > std::numeric_limits<int32_t>::max() - m_nEmitted) {
    m_dOrigin = m_dOrigin + static_cast<double>(m_nEmitted) / m_dRate;
    m_nEmitted = 0;
  }
  m_nEmitted += n;
  return n;
}

bool IsUsableFrameRate(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return false;
  const double duration = kUnitsPerSecond / rate;
  return duration >= 1.0 && duration < kDurationLimit;
}

int64_t FrameDurationForRate(double rate) {
  if (!IsUsableFrameRate(rate)) return 0;
  return static_cast<int64_t>(kUnitsPerSecond / rate);
}

double SecondsFromReferenceTime(int64_t time100ns) { return static_cast<double>(time100ns) / kUnitsPerSecond; }

}  // namespace mivo
