#pragma once
// The kernels' fast path for a step whose (source offset, filter row) sequence repeats after a
// few outputs, as it does for rational rate pairs such as 32000 -> 48000 (every 3 outputs).
// The schedule of one period is found once per kernel call; the loop then does no position
// arithmetic at all, keeps the period's rows in registers and only loads source samples.
#include "resample_x86.h"

namespace {

// Longest period taken: the rows of every output of a period stay in registers.
constexpr int kMaxPeriod = 4;

struct OutputPeriod {
  int length;                      // outputs per period, 1..kMaxPeriod; 0: none that short
  int64_t samples;                 // whole source samples the window moves per period
  int64_t offset[kMaxPeriod];      // each output's window start, from the first one's
  const int16_t* row[kMaxPeriod];  // each output's coefficient row
};

// Follows the exact position update from the cursor until phase and remainder come back to
// where they started; from there on every period repeats the first one sample for sample.
inline OutputPeriod find_period(const ResampleBankView& b, const ResampleCursor& start) {
  const int64_t mask = (int64_t(1) << b.phase_bits) - 1;
  OutputPeriod p{};
  ResampleCursor t = start;
  for (int j = 0; j < kMaxPeriod; ++j) {
    p.offset[j] = (t.pos >> b.phase_bits) - (start.pos >> b.phase_bits);
    p.row[j] = b.bank + (t.pos & mask) * b.taps;
    resample_advance(&t);
    if (t.frac == start.frac && ((t.pos - start.pos) & mask) == 0) {
      p.length = j + 1;
      p.samples = (t.pos - start.pos) >> b.phase_bits;
      return p;
    }
  }
  p.length = 0;
  return p;
}

// Steps of Group * Period outputs (whole groups and whole periods) while the step's last
// window fits; the cursor then moves by whole periods, which leave phase and remainder as
// they were. Rows holds the period's rows as vectors; dot(s, rows, k) is output k's product.
template <int Group, int Period, typename Rows, typename Dot>
int run_periodic(const OutputPeriod& p, int taps, int phase_bits, const int16_t* src, int src_size, int16_t* dst,
                 int count, ResampleCursor* cursor, const Rows& rows, Dot dot) {
  constexpr int kStep = Group * Period;
  int64_t offset[kStep];
  for (int k = 0; k < kStep; ++k) offset[k] = p.offset[k % Period] + (k / Period) * p.samples;
  const int64_t last_start = int64_t(src_size) - taps;
  const int64_t moved = p.samples * Group;
  int64_t idx = cursor->pos >> phase_bits;
  int n = 0;
  while (n + kStep <= count && idx + offset[kStep - 1] <= last_start) {
    const int16_t* s = src + idx;
    for (int g = 0; g < Period; ++g) {
      __m128i acc[Group];
      for (int j = 0; j < Group; ++j) {
        const int k = g * Group + j;
        acc[j] = dot(s + offset[k], rows, k % Period);
      }
      store_group<Group>(dst + n + g * Group, acc);
    }
    idx += moved;
    n += kStep;
  }
  cursor->pos += (int64_t(n / Period) * p.samples) << phase_bits;
  return n;
}

}  // namespace
