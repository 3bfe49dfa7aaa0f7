#include "step_schedule.h"

namespace {

int64_t gcd(int64_t a, int64_t b) {
  while (b) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// a^-1 modulo m, for a and m coprime (m >= 1), by the extended Euclidean algorithm.
int64_t inverse_modulo(int64_t a, int64_t m) {
  int64_t r0 = m, r1 = a % m, t0 = 0, t1 = 1;
  while (r1) {
    const int64_t q = r0 / r1;
    const int64_t r2 = r0 - q * r1, t2 = t0 - q * t1;
    r0 = r1, r1 = r2, t0 = t1, t1 = t2;
  }
  return t0 < 0 ? t0 + m : t0;
}

int64_t step_of(const ResampleCursor& c) { return int64_t(c.inc) * c.step_divisor + c.inc_frac; }

int64_t state_of(const ResampleCursor& c, int phase_bits) {
  const int64_t mask = (int64_t(1) << phase_bits) - 1;
  return (c.pos & mask) * c.step_divisor + c.frac;
}

StepPeriod find_step_period(const ResampleCursor& c, int phase_bits) {
  // period = states / gcd(step, states) outputs, the states being divisor * phases.
  const int64_t states = int64_t(c.step_divisor) << phase_bits;
  const int64_t step = step_of(c);
  if (step <= 0) return StepPeriod{0, 0};
  const int64_t g = gcd(states, step);
  // The window moves by step * period / states samples over one period (an exact quotient).
  return StepPeriod{states / g, step / g};
}

void know_step(StepScheduleCache* k, const ResampleCursor& c, const ResampleBankView& view) {
  if (k->inc == c.inc && k->inc_frac == c.inc_frac && k->step_divisor == c.step_divisor && k->taps == view.taps &&
      k->phase_bits == view.phase_bits)
    return;
  k->inc = c.inc;
  k->inc_frac = c.inc_frac;
  k->step_divisor = c.step_divisor;
  k->taps = view.taps;
  k->phase_bits = view.phase_bits;
  k->period = find_step_period(c, view.phase_bits);
  k->has_table = false;
}

// The table from the cursor's next output on, when the filler's 32-bit lanes hold every entry.
bool make_table(StepScheduleCache* k, const ResampleCursor& c, const ResampleBankView& view) {
#if defined(__i386__) || defined(__x86_64__)
  const int entries = static_cast<int>(k->period.outputs) + ResampleSchedule::kMaxGroup;
  const int rounded = (entries + kScheduleLanes - 1) / kScheduleLanes * kScheduleLanes;
  // Positions in phases from the first one's row, fractions below twice the divisor, row
  // offsets by a 16-bit multiply.
  const int64_t mask = (int64_t(1) << view.phase_bits) - 1;
  if (int64_t(rounded) * (int64_t(c.inc) + 1) + mask >= (int64_t(1) << 31)) return false;
  if (c.step_divisor >= (1 << 30) || view.phase_bits > 15 || view.taps >= (1 << 15)) return false;
  resample_fill_schedule_sse2(c, view, rounded, &k->table);
  k->table.period = static_cast<int>(k->period.outputs);
  k->table.shift = static_cast<int32_t>(k->period.shift);
  k->first_state = state_of(c, view.phase_bits);
  k->orbits = (int64_t(c.step_divisor) << view.phase_bits) / k->period.outputs;
  k->step_inverse = inverse_modulo((step_of(c) / k->orbits) % k->period.outputs, k->period.outputs);
  k->has_table = true;
  return true;
#else
  (void)k, (void)c, (void)view;
  return false;
#endif
}

}  // namespace

StepPeriod cached_step_period(StepScheduleCache* cache, const ResampleCursor& c, const ResampleBankView& view) {
  know_step(cache, c, view);
  return cache->period;
}

const ResampleSchedule* cached_step_schedule(StepScheduleCache* cache, const ResampleCursor& c,
                                             const ResampleBankView& view, int outputs, int* at) {
  know_step(cache, c, view);
  const int64_t period = cache->period.outputs;
  if (period < 16 || period > ResampleSchedule::kMaxPeriod) return nullptr;
  if (cache->has_table) {
    // The cursor's state is entry k when first_state + k * step == state modulo the states'
    // count: solvable when the difference is a multiple of orbits.
    int64_t d = state_of(c, view.phase_bits) - cache->first_state;
    if (d % cache->orbits == 0) {
      d /= cache->orbits;
      if (d < 0) d += period;
      *at = static_cast<int>(d * cache->step_inverse % period);
      return &cache->table;
    }
  }
  if (outputs < 2 * period || !make_table(cache, c, view)) return nullptr;
  *at = 0;
  return &cache->table;
}
