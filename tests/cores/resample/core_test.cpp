/*
 * Checks the one-channel resampler core: which arguments init refuses, what a failed allocation
 * leaves behind, how many outputs a run gives, how far it moves and how compensation bends the
 * step. The tests read and set the core's fields directly; position counts 1024ths of an input
 * sample and can be negative while windows still reach before sample 0. A run with update set
 * moves position, step and remaining compensation, so successive runs on one core continue each
 * other. The allocation hook and the instruction set live outside the core, so tests that change
 * them also set them back.
 */
#include "resample2.h"
#include "resample_alloc.h"
#include "resample_kernels.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// unique_ptr does not call its deleter on null, so a refused or failed init needs no close.
struct CoreDeleter {
  void operator()(PolyphaseResampler* c) const { polyphase_close(c); }
};
using CorePtr = std::unique_ptr<PolyphaseResampler, CoreDeleter>;

CorePtr make_core(int out_rate, int in_rate) { return CorePtr(polyphase_init(out_rate, in_rate, 16, 10, 1.0)); }

// The run updates the core, so a second call would continue where this one stopped. Four outputs
// per input plus 64 is well above the ratios used here (up to 1.5), so the source ends the run,
// not the destination.
std::vector<int16_t> run_all(PolyphaseResampler* core, const std::vector<int16_t>& src, int* consumed) {
  std::vector<int16_t> out(src.size() * 4 + 64);
  const int n = polyphase_run(core, out.data(), src.data(), consumed, static_cast<int>(src.size()),
                              static_cast<int>(out.size()), true);
  out.resize(n);
  return out;
}

TEST(PolyphaseInit, RefusesArgumentsOutOfRange) {
  struct Case {
    int out_rate, in_rate, filter_size, phase_bits;
    double cutoff;
  };
  // NAN has its own row because it compares false with everything, so a plain cutoff <= 0 check
  // would let it through. The last row would need 16 * 2000000 = 32000000 taps for each of 1024
  // phases.
  const Case kRefused[] = {
      {0, 48000, 16, 10, 1.0},
      {-1, 48000, 16, 10, 1.0},
      {48000, 0, 16, 10, 1.0},
      {48000, -8, 16, 10, 1.0},
      {48000, 48000, 0, 10, 1.0},
      {48000, 48000, 16, -1, 1.0},
      {48000, 48000, 16, 31, 1.0},
      {48000, 48000, 16, 10, 0.0},
      {48000, 48000, 16, 10, NAN},
      // in_rate * 1024 no longer fits in 32 bits
      {2097152, 2097152, 16, 10, 1.0},
      {INT_MAX, INT_MAX, 16, 10, 1.0},
      // a bank of billions of coefficients
      {1, 2000000, 16, 10, 1.0},
  };
  for (const Case& c : kRefused)
    EXPECT_EQ(polyphase_init(c.out_rate, c.in_rate, c.filter_size, c.phase_bits, c.cutoff), nullptr)
        << c.out_rate << " " << c.in_rate << " " << c.filter_size << " " << c.phase_bits << " " << c.cutoff;
  // 2097151 * 1024 = 2147482624 still fits in a signed 32-bit int; one more gives 2^31, which is
  // the refused row above.
  CorePtr largest(polyphase_init(2097151, 2097151, 16, 10, 1.0));
  EXPECT_TRUE(largest);
}

TEST(PolyphaseInit, EveryFailedAllocationReturnsNull) {
  // Core, bank, step cache, scratch table: each failure in turn; LeakSanitizer checks nothing is left over.
  int failures = 0;
  // k allocations succeed and the next one fails. The first k that yields a core ends the loop, so
  // failures equals the number of allocations init makes; one more allocation in init means
  // changing the 4 below. The bound of 10 only stops a loop that never succeeds.
  for (int k = 0; k < 10; ++k) {
    resample_fail_allocation_after(k);
    CorePtr core = make_core(32000, 44100);
    // Disarmed before anything else runs, so the failure hits init alone.
    resample_fail_allocation_after(-1);
    if (core) break;
    ++failures;
  }
  EXPECT_EQ(failures, 4);
}

TEST(PolyphaseRun, EqualRatesReproduceTheInput) {
  CorePtr core = make_core(48000, 48000);
  const std::vector<int16_t> src = music_like(4000, 1);
  int consumed = 0;
  const std::vector<int16_t> out = run_all(core.get(), src, &consumed);
  // The first output is centred on input sample 0; windows end at the source's end.
  ASSERT_EQ(out.size(), src.size() - 8);
  // With 16 taps, output n reads samples n - 7 to n + 8, so the last one that fits in 4000 samples
  // is n = 3991. The next window would start at 3992 - 7 = 3985, which is the consumed count.
  for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], src[n]) << n;
  EXPECT_EQ(consumed, static_cast<int>(src.size()) - 15);
  EXPECT_EQ(core->position, 0);
}

// Reading before the first sample must be the same as prepending the mirror image of the
// stream's start and starting the window there.
TEST(PolyphaseRun, FirstBlockMirrorsTheStart) {
  const int kRates[][2] = {{44100, 32000}, {48000, 16000}, {32000, 48000}};
  for (const auto& rates : kRates) {
    CorePtr mirrored = make_core(rates[1], rates[0]);
    CorePtr extended = make_core(rates[1], rates[0]);
    const int centre = (mirrored->taps - 1) / 2;
    const std::vector<int16_t> src = random_samples(3000, 2);
    std::vector<int16_t> prefixed;
    // Sample 0 is the mirror's axis and is not repeated: with 23 taps the centre is 11 and the
    // prefix is src[11] down to src[1].
    for (int k = centre; k >= 1; --k) prefixed.push_back(src[k]);
    prefixed.insert(prefixed.end(), src.begin(), src.end());
    // A fresh core starts centre samples before the source. Here the prefix supplies those
    // samples, so the window must start at 0 or they would be mirrored a second time.
    extended->position = 0;

    int consumed_mirrored = 0, consumed_extended = 0;
    const std::vector<int16_t> a = run_all(mirrored.get(), src, &consumed_mirrored);
    const std::vector<int16_t> b = run_all(extended.get(), prefixed, &consumed_extended);
    EXPECT_EQ(a, b) << rates[0] << " -> " << rates[1];
    EXPECT_EQ(consumed_mirrored + centre, consumed_extended);
    EXPECT_EQ(mirrored->position, extended->position);
    EXPECT_EQ(mirrored->fraction, extended->fraction);
  }
}

TEST(PolyphaseRun, ShortFirstBlockYieldsTheMirroredOutputsOnly) {
  // 44100 -> 32000: 23 taps, window start -11 samples, 1411.2 phases per output: the outputs
  // whose windows start before sample 0 are n = 0..7, even from 5 samples.
  CorePtr core = make_core(32000, 44100);
  ASSERT_EQ(core->taps, 23);
  const std::vector<int16_t> src = {1000, -2000, 3000, 400, -50};
  std::vector<int16_t> out(64);
  int consumed = -1;
  // Output 7 starts at -11264 + 7 * 1411.2 = -1385.6, still before sample 0, while output 8 would
  // start at 25.6. From there a window needs 23 real samples, and neither 5 nor the 8 passed later
  // are enough.
  EXPECT_EQ(polyphase_run(core.get(), out.data(), src.data(), &consumed, 5, 64, true), 8);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(core->position, 25);  // -11264 + 8 * 1411.2
  // A later block whose window does not fit yields nothing and consumes nothing.
  const std::vector<int16_t> more = {1000, -2000, 3000, 400, -50, 1, 2, 3};
  EXPECT_EQ(polyphase_run(core.get(), out.data(), more.data(), &consumed, 8, 64, true), 0);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(core->position, 25);
}

TEST(PolyphaseRun, EmptySourceOrDestinationYieldsNothing) {
  CorePtr core = make_core(32000, 44100);
  // A shallow copy that shares the core's buffers, so it serves for comparison and must not be
  // closed. The memcmp below covers the struct's own fields, not the coefficients.
  const PolyphaseResampler before = *core;
  int16_t sample = 5, out[4] = {};
  int consumed = -1;
  EXPECT_EQ(polyphase_run(core.get(), out, &sample, &consumed, 0, 4, true), 0);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(polyphase_run(core.get(), out, &sample, &consumed, 1, 0, true), 0);
  EXPECT_EQ(polyphase_run(core.get(), out, &sample, &consumed, -3, 4, true), 0);
  EXPECT_EQ(polyphase_run(nullptr, out, &sample, &consumed, 1, 4, true), 0);
  EXPECT_EQ(std::memcmp(&before, core.get(), sizeof before), 0);
}

TEST(PolyphaseRun, UpdateFalseLeavesTheState) {
  CorePtr core = make_core(32000, 44100);
  // Makes the check stricter: the 100 compensated outputs run out within this call, which makes
  // over 300, so with update set the step, the distance and the position would all have changed.
  polyphase_compensate(core.get(), 40, 100);
  const PolyphaseResampler before = *core;
  const std::vector<int16_t> src = random_samples(500, 3);
  std::vector<int16_t> out(500);
  int consumed = 0;
  const int n = polyphase_run(core.get(), out.data(), src.data(), &consumed, 500, 500, false);
  EXPECT_GT(n, 300);
  EXPECT_GT(consumed, 400);
  EXPECT_EQ(std::memcmp(&before, core.get(), sizeof before), 0);
}

// Where the kernels can't store frames (here the reference), the channels go through a block of
// their own; when it can't be allocated the call leaves frames, consumption and state alone.
TEST(PolyphaseRunPairFrames, FailedBlockWritesNothing) {
  const ResampleIsa best = resample_isa();
  resample_set_isa(ResampleIsa::Reference);
  CorePtr core = make_core(32000, 44100);
  ASSERT_FALSE(polyphase_pair_writes_frames(core.get()));
  const PolyphaseResampler before = *core;
  const std::vector<int16_t> src = random_samples(500, 4);
  std::vector<int16_t> frames(1000, 0x5A5A);
  int consumed = -1;
  // Zero lets no allocation succeed, so the channel block is the first to fail.
  resample_fail_allocation_after(0);
  EXPECT_EQ(polyphase_run_pair_frames(core.get(), frames.data(), src.data(), src.data(), &consumed, 500, 500), 0);
  resample_fail_allocation_after(-1);
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(frames, std::vector<int16_t>(1000, 0x5A5A));
  EXPECT_EQ(std::memcmp(&before, core.get(), sizeof before), 0);
  // With the block, both lanes of every frame are the one channel's outputs.
  const int n = polyphase_run_pair_frames(core.get(), frames.data(), src.data(), src.data(), &consumed, 500, 500);
  EXPECT_GT(n, 300);
  for (int i = 0; i < n; ++i) ASSERT_EQ(frames[2 * i], frames[2 * i + 1]) << i;
  resample_set_isa(best);
}

// Input at full scale, signed like the coefficients of one row, drives the sum past 16 bits.
TEST(PolyphaseRun, OvershootSaturates) {
  for (int sign : {1, -1}) {
    CorePtr core = make_core(32000, 48000);
    const int taps = core->taps;
    const int phase = 512;
    core->position = phase;
    // The bank holds one row of taps coefficients per phase, rows back to back. Position 512 means
    // sample 0, phase 512, so the only window that fits uses exactly this row.
    const int16_t* row = core->bank + phase * taps;
    std::vector<int16_t> src(taps);
    int64_t exact = 0;
    for (int i = 0; i < taps; ++i) {
      // For sign 1 each product is zero or positive, for sign -1 zero or negative, so nothing
      // cancels and the sum is as far from zero as this row allows.
      src[i] = (row[i] >= 0) == (sign > 0) ? 32767 : -32768;
      exact += int64_t(src[i]) * row[i];
    }
    // Adding 16384 and shifting by 15 rounds the sum to output scale, so this proves the unclamped
    // result lies outside 16 bits before the clamp is tested.
    ASSERT_GT(std::llabs((exact + 16384) >> 15), 32768) << "the row must overshoot";
    int16_t out[4] = {};
    int consumed = 0;
    ASSERT_EQ(polyphase_run(core.get(), out, src.data(), &consumed, taps, 4, true), 1);
    EXPECT_EQ(out[0], sign > 0 ? 32767 : -32768);
  }
}

TEST(PolyphaseCompensate, DistanceOfZeroOrLessChangesNothing) {
  CorePtr core = make_core(48000, 48000);
  const PolyphaseResampler before = *core;
  polyphase_compensate(core.get(), 96, 0);
  polyphase_compensate(core.get(), 96, -24000);
  polyphase_compensate(nullptr, 96, 24000);
  EXPECT_EQ(std::memcmp(&before, core.get(), sizeof before), 0);
}

TEST(PolyphaseCompensate, ShiftsTheOutputCountOverTheDistance) {
  const std::vector<int16_t> src = music_like(60000, 4);
  int consumed = 0;
  CorePtr plain = make_core(48000, 48000);
  const size_t baseline = run_all(plain.get(), src, &consumed).size();
  for (int delta : {300, -300}) {
    CorePtr core = make_core(48000, 48000);
    polyphase_compensate(core.get(), delta, 24000);
    // The step is divided by the output rate to give phases. For delta 300 it is 49152000 - 2048 *
    // 300 = 48537600, or 1011.2 phases per output, so 24000 outputs use 23700 inputs instead of
    // 24000. A positive delta therefore means more outputs.
    EXPECT_EQ(core->step, 48000 * 1024 - 48000 * 1024 / 24000 * delta);
    const size_t made = run_all(core.get(), src, &consumed).size();
    EXPECT_NEAR(static_cast<double>(made) - static_cast<double>(baseline), delta, 1.0);
    EXPECT_EQ(core->step, core->ideal_step);
    EXPECT_EQ(core->compensation_distance, 0);
  }
}

TEST(PolyphaseCompensate, RemainingDistanceCarriesAcrossBlocks) {
  CorePtr core = make_core(48000, 48000);
  polyphase_compensate(core.get(), 10, 1000);
  const std::vector<int16_t> src = music_like(600, 5);
  std::vector<int16_t> out(700);
  int consumed = 0;
  // The shortened step is 1013.76 phases, so 600 samples hold about 606 outputs at most. That is
  // below both the room of 700 and the distance of 1000, so the source ends the run with
  // compensation pending.
  const int n = polyphase_run(core.get(), out.data(), src.data(), &consumed, 600, 700, true);
  EXPECT_EQ(core->compensation_distance, 1000 - n);
  EXPECT_NE(core->step, core->ideal_step);
}

// A step beyond any sensible compensation must not drive the read position backwards or
// past the end of the source.
TEST(PolyphaseCompensate, ExtremeStepsStayInsideTheSource) {
  const std::vector<int16_t> src = random_samples(4000, 6);
  // By the formula above, 24000 gives a step of exactly 0 and 48000 would give -49152000, while
  // -5000000 gives 10289152000, more than 32 bits hold.
  for (int delta : {INT_MIN, -5000000, 24000, 48000, INT_MAX}) {
    CorePtr core = make_core(48000, 48000);
    polyphase_compensate(core.get(), delta, 24000);
    EXPECT_GE(core->step, 0);
    std::vector<int16_t> out(100000);
    int consumed = 0;
    // Repeated blocks start from whatever position the extreme step left behind, which a single
    // run would not test.
    for (int block = 0; block < 3; ++block) {
      polyphase_run(core.get(), out.data(), src.data(), &consumed, 4000, 100000, true);
      EXPECT_GE(consumed, 0);
      EXPECT_LE(consumed, 4000);
    }
  }
}

}  // namespace
