// What a long run of the audio resample filter is judged on, from each block's times and lengths
// alone (no payload is kept): how far the audio produced strays from the input's stamps and from
// the device's true time line, and how much its rate swings in any half second.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace mivo_test {

struct DriftFigures {
  double worstFromStampsMs = 0;  // |stamp − where the audio produced has got to|
  double worstFromDeviceMs = 0;  // |device's true time − where the audio produced has got to|
  double worstSwingPpm = 0;      // the produced rate in any half second against the device's own
  // The produced rate's half seconds, lowest and highest, against the device's rate: their
  // distance is how far the rate swings over the run.
  double lowestRatePpm = 0, highestRatePpm = 0;
  bool rated = false;
  double RateSwingPpm() const { return highestRatePpm - lowestRatePpm; }
  // The most the rate moved from one half second to the next: a held tone's pitch moving.
  double worstStepPpm = 0;
  int64_t blocks = 0;
};

class DriftMeter {
 public:
  // windowBlocks: the blocks in half a second.
  // settle: how long from the start (100 ns) the figures leave out.
  DriftMeter(uint32_t outRate, int64_t windowBlocks, int64_t settle)
      : m_outRate(outRate), m_windowBlocks(std::max<int64_t>(windowBlocks, 1)), m_settle(settle) {}

  // One block: its stamp and the device's true start (100 ns), and the frames produced
  // from it. The audio produced starts at the first block's stamp.
  void Block(int64_t stamp, int64_t trueStart, int64_t outFrames) {
    if (m_figures.blocks == 0) m_origin = stamp;
    const double produced = m_origin + m_outFramesBefore * 1e7 / m_outRate;
    // The first second holds the resampler's own delay; the settling time after it has figures
    // of its own.
    if (trueStart >= kDelay) {
      DriftFigures& f = Phase(trueStart);
      f.worstFromStampsMs = std::max(f.worstFromStampsMs, std::fabs(stamp - produced) / 1e4);
      f.worstFromDeviceMs = std::max(f.worstFromDeviceMs, std::fabs(trueStart - produced) / 1e4);
    }
    m_outFramesBefore += outFrames;
    // The rate in a window is the slope of (produced − device) over device time, fitted through
    // every block of it: whole output frames alone would blur it by a frame in each window.
    if (m_inWindow == 0) m_windowStart = trueStart;
    const double x = (trueStart - m_windowStart) / 1e7, y = (produced - trueStart) / 1e7;
    m_sx += x, m_sy += y, m_sxx += x * x, m_sxy += x * y;
    if (++m_inWindow == m_windowBlocks) {
      const double n = static_cast<double>(m_inWindow);
      const double spread = n * m_sxx - m_sx * m_sx;
      if (m_windowStart >= kDelay && n >= 3 && spread > 0) {
        const double slope = (n * m_sxy - m_sx * m_sy) / spread;
        DriftFigures& f = Phase(m_windowStart);
        const double ppm = -slope * 1e6;  // positive: produced faster than the device
        f.worstSwingPpm = std::max(f.worstSwingPpm, std::fabs(ppm));
        f.lowestRatePpm = f.rated ? std::min(f.lowestRatePpm, ppm) : ppm;
        f.highestRatePpm = f.rated ? std::max(f.highestRatePpm, ppm) : ppm;
        f.rated = true;
        if (m_hasLastRate) f.worstStepPpm = std::max(f.worstStepPpm, std::fabs(ppm - m_lastRatePpm));
        m_lastRatePpm = ppm;
        m_hasLastRate = true;
      }
      m_inWindow = 0;
      m_sx = m_sy = m_sxx = m_sxy = 0;
    }
    ++m_figures.blocks;
  }
  const DriftFigures& figures() const { return m_figures; }         // after the settling time
  const DriftFigures& settling() const { return m_settling; }       // from the first second to it

 private:
  static constexpr int64_t kDelay = 10000000;
  DriftFigures& Phase(int64_t at) { return at >= m_settle ? m_figures : m_settling; }

  const uint32_t m_outRate;
  const int64_t m_windowBlocks;
  const int64_t m_settle;
  DriftFigures m_figures, m_settling;
  int64_t m_origin = 0;
  int64_t m_outFramesBefore = 0;
  int64_t m_inWindow = 0;
  int64_t m_windowStart = 0;
  double m_lastRatePpm = 0;
  bool m_hasLastRate = false;
  double m_sx = 0, m_sy = 0, m_sxx = 0, m_sxy = 0;
};

}  // namespace mivo_test
