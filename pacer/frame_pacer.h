#pragma once

#include <cstdint>

namespace mivo {

// Most copies a pacing filter grants one input frame: the cap its Reset passes.
constexpr int kMaxCopies = 30;

// Decides for each input frame how many output copies it gets (0, 1 or more) so that a
// stream follows a target frame rate. A plain value with no allocation and no lock of its
// own: its owner's lock guards it. Used by the frame eater and the video buffer filter.
//
// Every decision is made in IEEE double in a fixed order; the builds forbid x87
// intermediates and FMA contraction so that both builds decide identically, including at
// the half-way lags where the order of operations decides the rounding.
class FramePacer {
 public:
  // Re-arms the pacer: the frame starting at originSeconds is due now, at most cap copies
  // are granted for one frame. With a rate that IsUsableFrameRate refuses, every frame
  // passes through once, unpaced, until the next Reset.
  void Reset(double originSeconds, int cap, double rate);

  // Copies to emit for the input frame starting at timeSeconds; adds them to the count.
  int CopiesFor(double timeSeconds);

  // The lag behind the schedule, in output periods, that the last CopiesFor decided on:
  // positive when the output is behind. 0 before any decision and while unpaced.
  double LastLag() const { return m_dLastLag; }

 private:
  int32_t m_nEmitted = 0;  // copies granted since the schedule's origin
  int32_t m_nCap = 1;      // most copies for one input frame
  double m_dPeriod = 0.0;  // 1 / m_dRate, in seconds
  double m_dRate = 0.0;    // target frames per second; 0 before the first Reset
  double m_dOrigin = 0.0;  // seconds: the time at which output frame 0 is due
  double m_dLastLag = 0.0;
};

// Whether a frame rate can be paced: positive, finite, and with a frame duration of at
// least one and fewer than 2^63 units of 100 ns, so the duration fits REFERENCE_TIME.
bool IsUsableFrameRate(double rate);

// 10 000 000 / rate truncated toward zero: the frame duration in 100-ns units, the spacing
// of repeated copies. 0 for a rate that IsUsableFrameRate refuses.
int64_t FrameDurationForRate(double rate);

// A sample time in 100-ns units as the pacer's seconds, with one rounding of the division.
double SecondsFromReferenceTime(int64_t time100ns);

}  // namespace mivo
