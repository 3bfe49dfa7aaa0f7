#pragma once
// A constant step's period and its table of offsets, kept with the core from run to run: made
// afresh for every block they cost a tenth of the kernels' time at 40 ms blocks.
#include "resample_kernels.h"

#include <type_traits>

// The outputs after which a constant step's (row, window) sequence repeats, and the samples the
// window moves on over them; 0 for a step that does not move.
struct StepPeriod {
  int64_t outputs;
  int64_t shift;
};

// What is known of the last step seen. Its table holds the outputs from the state first_state
// on; any other state of the same orbit under the step is one of its entries.
struct StepScheduleCache {
  // The step and bank shape it was found for; inc -1 before the first.
  int32_t inc = -1;
  int32_t inc_frac = 0;
  int32_t step_divisor = 0;
  int32_t taps = 0;
  int32_t phase_bits = 0;
  StepPeriod period{0, 0};
  bool has_table = false;
  // A state is phase * step_divisor + fraction; the step moves it on modulo the states' count.
  int64_t first_state = 0;
  int64_t orbits = 0;        // gcd of the step and the states' count: states a step can't join
  int64_t step_inverse = 0;  // (step / orbits)^-1 modulo period.outputs
  ResampleSchedule table;
};
static_assert(std::is_trivially_destructible_v<StepScheduleCache>, "freed without a destructor call");

// The cursor's step's period, found again only when the step differs from the cache's.
StepPeriod cached_step_period(StepScheduleCache* cache, const ResampleCursor& c, const ResampleBankView& view);

// The table for the cursor's constant step, with *at the entry of the cursor's next output; null
// when the period is one a table can't hold or that the kernels' repeating path takes, or when a
// new table is needed and a run of `outputs` is too short to pay for it.
const ResampleSchedule* cached_step_schedule(StepScheduleCache* cache, const ResampleCursor& c,
                                             const ResampleBankView& view, int outputs, int* at);
