/*
 * Checks the polyphase core's starting state and its filter bank over a table of rate pairs, from
 * a twelvefold rise to a threefold reduction. The bank is read directly as 1024 rows of taps
 * coefficients, one row per phase. The last two cases call build_filter_bank on plain vectors, the
 * final one with an allocation made to fail.
 */
#include "resample2.h"
#include "resample_alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// taps is 16 widened by in_rate / out_rate when downsampling and rounded up: 44100 to 32000 gives
// 22.05, hence 23. Upsampling stays at 16.
struct RatePair {
  int in_rate;
  int out_rate;
  int taps;
};

const RatePair kRatePairs[] = {
    {48000, 48000, 16}, {32000, 48000, 16}, {8000, 96000, 16},  {48000, 44100, 18},
    {44100, 32000, 23}, {48000, 32000, 24}, {44100, 22050, 32}, {48000, 16000, 48},
};

struct CoreDeleter {
  void operator()(PolyphaseResampler* c) const { polyphase_close(c); }
};
using CorePtr = std::unique_ptr<PolyphaseResampler, CoreDeleter>;

// The output rate comes first here, the reverse of the field order in RatePair.
CorePtr make_core(int out_rate, int in_rate) { return CorePtr(polyphase_init(out_rate, in_rate, 16, 10, 1.0)); }

TEST(FilterBank, TapsFollowTheDownsamplingFactor) {
  for (const RatePair& pair : kRatePairs) {
    CorePtr core = make_core(pair.out_rate, pair.in_rate);
    ASSERT_TRUE(core) << pair.in_rate << " -> " << pair.out_rate;
    EXPECT_EQ(core->taps, pair.taps) << pair.in_rate << " -> " << pair.out_rate;
    EXPECT_EQ(core->ideal_step, pair.in_rate * 1024);
    EXPECT_EQ(core->step, core->ideal_step);
    EXPECT_EQ(core->step_divisor, pair.out_rate);
    // Starts half a window before the first sample, in 1/1024 sample units: 23 taps give -11 *
    // 1024.
    EXPECT_EQ(core->position, -1024 * ((pair.taps - 1) / 2));
    EXPECT_EQ(core->fraction, 0);
    EXPECT_EQ(core->compensation_distance, 0);
    EXPECT_EQ(core->phase_bits, 10);
  }
}

// Unity is 32768, one more than int16_t holds, so tap 7 saturates at 32767 and the missing 1 lands
// in the next tap.
TEST(FilterBank, EqualRatesPhaseZeroIsASaturatedImpulse) {
  CorePtr core = make_core(48000, 48000);
  ASSERT_TRUE(core);
  const std::vector<int16_t> row(core->bank, core->bank + 16);
  EXPECT_EQ(row, (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 0, 32767, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FilterBank, EveryRowSumsToUnityGain) {
  for (const RatePair& pair : kRatePairs) {
    CorePtr core = make_core(pair.out_rate, pair.in_rate);
    ASSERT_TRUE(core);
    for (int p = 0; p < 1024; ++p) {
      int sum = 0;
      for (int i = 0; i < core->taps; ++i) sum += core->bank[p * core->taps + i];
      ASSERT_EQ(sum, 32768) << pair.in_rate << " -> " << pair.out_rate << " phase " << p;
    }
  }
}

// Why the 32-bit accumulator never wraps with these banks, and why pmaddwd's one overflow
// (both coefficients of a pair at -32768) cannot occur with them. The SIMD test covers both
// cases anyway with banks made to provoke them.
TEST(FilterBank, AccumulatorHeadroomWithTheChannelLayersBanks) {
  for (const RatePair& pair : kRatePairs) {
    CorePtr core = make_core(pair.out_rate, pair.in_rate);
    ASSERT_TRUE(core);
    for (int p = 0; p < 1024; ++p) {
      int64_t magnitude = 0;
      for (int i = 0; i < core->taps; ++i) {
        ASSERT_NE(core->bank[p * core->taps + i], -32768);
        magnitude += std::abs(core->bank[p * core->taps + i]);
      }
      // Allows a magnitude sum of at most 65535, because 65536 * 32768 is already 2^31.
      ASSERT_LT(magnitude * 32768 + 16384, int64_t(1) << 31) << pair.in_rate << " -> " << pair.out_rate;
    }
  }
}

// A factor above 1 must act as 1, so 3.5 gives the identical bank.
TEST(FilterBank, UpsamplingUsesTheFullBand) {
  std::vector<int16_t> up(16 * 1024), unity(16 * 1024);
  ASSERT_EQ(build_filter_bank(up.data(), 3.5, 16, 1024, 32768.0), 0);
  ASSERT_EQ(build_filter_bank(unity.data(), 1.0, 16, 1024, 32768.0), 0);
  EXPECT_EQ(up, unity);
}

TEST(FilterBank, MissingScratchTableFailsAndLeavesTheBank) {
  std::vector<int16_t> bank(16 * 64, 7);
  // 0 makes the very next allocation fail; -1 disarms the hook.
  resample_fail_allocation_after(0);
  EXPECT_LT(build_filter_bank(bank.data(), 1.0, 16, 64, 32768.0), 0);
  resample_fail_allocation_after(-1);
  EXPECT_EQ(bank, std::vector<int16_t>(16 * 64, 7));
}

}  // namespace
