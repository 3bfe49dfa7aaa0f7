/*
 * Runs the vector kernels against the reference kernel and demands identical samples, consumption
 * and state. Two cores made with the same arguments move in lockstep: the instruction set is
 * switched before each one's run, both get the same blocks and compensations, and unconsumed input
 * is carried to the next block. Single-channel, paired and stereo-frame calls are covered, and a
 * last group overwrites the coefficient banks to force 32-bit wraparound. Since the selected
 * instruction set is shared by the cores, each comparison restores it when it ends.
 */
#include "resample2.h"
#include "resample_kernels.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct CoreDeleter {
  void operator()(PolyphaseResampler* c) const { polyphase_close(c); }
};
using CorePtr = std::unique_ptr<PolyphaseResampler, CoreDeleter>;

// Restores the selection in its destructor because a failed ASSERT returns from the function
// early; without it the next test would run on whatever kernel was set last.
class IsaScope {
 public:
  IsaScope() : m_saved(resample_isa()) {}
  ~IsaScope() { resample_set_isa(m_saved); }

 private:
  ResampleIsa m_saved;
};

// The reference is left out, so an empty result means there is nothing to compare and the callers
// skip.
std::vector<ResampleIsa> simd_isas() {
  std::vector<ResampleIsa> isas;
  for (ResampleIsa isa : {ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512})
    if (resample_isa_supported(isa)) isas.push_back(isa);
  return isas;
}

// Comparing state as well as samples catches a kernel whose outputs are right but whose next block
// would start at the wrong place.
void expect_same_state(const PolyphaseResampler& a, const PolyphaseResampler& b, const std::string& where) {
  EXPECT_EQ(a.position, b.position) << where;
  EXPECT_EQ(a.fraction, b.fraction) << where;
  EXPECT_EQ(a.step, b.step) << where;
  EXPECT_EQ(a.compensation_distance, b.compensation_distance) << where;
}

// The rates decide how soon the phase repeats: {48000, 36000, 16} moves 36000 * 1024 / 48000 = 768
// phases per output, so 4 outputs make 3072 phases, exactly 3 samples, and the same four rows come
// round again.
struct Config {
  int out_rate, in_rate, filter_size;
};

// Tap counts from 1 to 48, odd and even, above and below the SIMD widths.
const Config kConfigs[] = {
    {48000, 48000, 16},
    {32000, 48000, 16},
    {44100, 48000, 16},
    {32000, 44100, 16},
    {32000, 48000, 16},
    {22050, 44100, 16},
    {16000, 44100, 16},
    {16000, 48000, 16},
    {48000, 44100, 16},
    {11025, 48000, 16},
    {48000, 48000, 1},
    {48000, 48000, 3},
    {48000, 48000, 5},
    {48000, 48000, 6},
    {48000, 48000, 7},
    {48000, 48000, 8},
    {48000, 48000, 9},
    {44100, 48000, 12},
    {8000, 8000, 31},
    {48000, 96000, 20},
    // Steps that repeat after 16, 1024 and 1025 outputs: the shortest and longest periods the
    // kernels read from a table, and the first one they compute again.
    {16000, 3000, 16},
    {32768, 44000, 16},
    {41000, 48040, 16},
};

// Rate pairs whose step repeats after 1, 2, 3 or 4 outputs (the kernels' repeating-schedule
// path), at tap counts that fill whole vectors and ones that do not, and a step of period 6 that
// must take the general path.
const Config kPeriodicConfigs[] = {
    {48000, 32000, 16}, {48000, 32000, 24}, {48000, 32000, 32}, {48000, 16000, 16},
    {48000, 24000, 16}, {48000, 36000, 16}, {48000, 36000, 32}, {48000, 48000, 16},
    {44100, 44100, 24}, {48000, 8000, 16},  {48000, 32000, 20},
};

// Feeds both cores the same blocks, with random block and destination sizes (every small size
// included) and, when compensate is set, random compensations in between, and compares outputs
// and state every time.
void compare_streams(ResampleIsa isa, const Config& cfg, uint64_t seed, bool compensate = true) {
  IsaScope scope;
  CorePtr ref(polyphase_init(cfg.out_rate, cfg.in_rate, cfg.filter_size, 10, 1.0));
  CorePtr simd(polyphase_init(cfg.out_rate, cfg.in_rate, cfg.filter_size, 10, 1.0));
  // An ASSERT in this helper leaves only the helper, so the calling loop still goes on to the next
  // configuration.
  ASSERT_TRUE(ref && simd);
  TestRandom rng(seed);
  const std::vector<int16_t> signal = random_samples(40000, seed);
  std::vector<int16_t> carry;
  size_t at = 0;
  for (int block = 0; block < 120 && at < signal.size(); ++block) {
    // The first 40 blocks bring 0, 1, 2 up to 39 new samples, so runs with less than a full window
    // are met early; later blocks are random.
    const int fresh = block < 40 ? block : rng.range(0, 3000);
    const size_t take = std::min(static_cast<size_t>(fresh), signal.size() - at);
    // polyphase_run keeps no input itself: whatever it did not consume must come first in the next
    // source, or the window would skip samples.
    std::vector<int16_t> src = carry;
    src.insert(src.end(), signal.begin() + at, signal.begin() + at + take);
    at += take;
    // Every third block gets a tiny destination, so the run also stops for lack of room and leaves
    // much of its source for later.
    const int dst_size = block % 3 == 0 ? rng.range(0, 20) : rng.range(0, 5000);
    // The extra element is a guard just past dst_size. Different fills, and different starting
    // values for the consumed counts, keep a result that neither kernel wrote from comparing
    // equal.
    std::vector<int16_t> out_ref(dst_size + 1, 0x1111), out_simd(dst_size + 1, 0x2222);
    int used_ref = -1, used_simd = -2;
    resample_set_isa(ResampleIsa::Reference);
    const int n_ref =
        polyphase_run(ref.get(), out_ref.data(), src.data(), &used_ref, static_cast<int>(src.size()), dst_size, true);
    resample_set_isa(isa);
    const int n_simd = polyphase_run(simd.get(), out_simd.data(), src.data(), &used_simd, static_cast<int>(src.size()),
                                     dst_size, true);
    const std::string where = std::string(resample_isa_name(isa)) + " " + std::to_string(cfg.in_rate) + "->" +
                              std::to_string(cfg.out_rate) + " taps " + std::to_string(ref->taps) + " block " +
                              std::to_string(block);
    // The counts are checked first because the loops below index both buffers by n_ref.
    ASSERT_EQ(n_ref, n_simd) << where;
    ASSERT_EQ(used_ref, used_simd) << where;
    for (int i = 0; i < n_ref; ++i) ASSERT_EQ(out_ref[i], out_simd[i]) << where << " sample " << i;
    for (int i = n_ref; i <= dst_size; ++i)
      ASSERT_EQ(out_simd[i], 0x2222) << where << " wrote past its outputs at " << i;
    expect_same_state(*ref, *simd, where);
    // The reference's count can serve for both cores, as the two were just found equal.
    carry.assign(src.begin() + used_ref, src.end());
    if (compensate && rng.range(0, 4) == 0) {
      const int distance = rng.range(1, 30000);
      // Keeping delta within half the distance keeps the step between about half and one and a
      // half times the ideal one. Both cores must get the same call or they drift apart.
      const int delta = rng.range(-distance / 2, distance / 2);
      polyphase_compensate(ref.get(), delta, distance);
      polyphase_compensate(simd.get(), delta, distance);
    }
  }
}

TEST(ResampleSimd, MatchesReferenceOnRandomStreams) {
  const std::vector<ResampleIsa> isas = simd_isas();
  if (isas.empty()) GTEST_SKIP() << "no SIMD variant on this CPU";
  uint64_t seed = 100;
  // Each pairing of instruction set and configuration gets its own seed, so they do not share one
  // random stream.
  for (ResampleIsa isa : isas)
    for (const Config& cfg : kConfigs) compare_streams(isa, cfg, ++seed);
}

TEST(ResampleSimd, MatchesReferenceOnRepeatingStepsAcrossBlockSizes) {
  const std::vector<ResampleIsa> isas = simd_isas();
  if (isas.empty()) GTEST_SKIP() << "no SIMD variant on this CPU";
  uint64_t seed = 500;
  for (ResampleIsa isa : isas)
    for (const Config& cfg : kPeriodicConfigs)
      for (bool compensate : {false, true}) compare_streams(isa, cfg, ++seed, compensate);
}

// Two channels from one state through polyphase_run_pair (or, with frames, into stereo frames
// through polyphase_run_pair_frames) against the reference run channel by channel (left without
// update, then right with it), on the same random blocks, destination sizes and compensations
// as compare_streams; the right channel is another random stream.
void compare_pair_streams(ResampleIsa isa, const Config& cfg, uint64_t seed, bool frames) {
  IsaScope scope;
  CorePtr ref(polyphase_init(cfg.out_rate, cfg.in_rate, cfg.filter_size, 10, 1.0));
  CorePtr simd(polyphase_init(cfg.out_rate, cfg.in_rate, cfg.filter_size, 10, 1.0));
  ASSERT_TRUE(ref && simd);
  TestRandom rng(seed);
  // The channels differ, so a kernel that swaps them or reads one twice is caught.
  const std::vector<int16_t> signal[2] = {random_samples(40000, seed), random_samples(40000, seed + 7)};
  std::vector<int16_t> carry[2];
  size_t at = 0;
  for (int block = 0; block < 120 && at < signal[0].size(); ++block) {
    const int fresh = block < 40 ? block : rng.range(0, 3000);
    const size_t take = std::min(static_cast<size_t>(fresh), signal[0].size() - at);
    std::vector<int16_t> src[2];
    for (int ch = 0; ch < 2; ++ch) {
      src[ch] = carry[ch];
      src[ch].insert(src[ch].end(), signal[ch].begin() + at, signal[ch].begin() + at + take);
    }
    at += take;
    // One size serves both channels: they receive equal amounts and are cut by the same consumed
    // count.
    const int size = static_cast<int>(src[0].size());
    const int dst_size = block % 3 == 0 ? rng.range(0, 20) : rng.range(0, 5000);
    std::vector<int16_t> out_ref[2], out_simd[2];
    for (int ch = 0; ch < 2; ++ch) {
      out_ref[ch].assign(dst_size + 1, 0x1111);
      out_simd[ch].assign(dst_size + 1, 0x2222);
    }
    int used_ref = -1, used_simd = -2;
    resample_set_isa(ResampleIsa::Reference);
    // The left run must not update, so the right run starts from the same state; the right one
    // then moves the core once for both, as the paired call does.
    polyphase_run(ref.get(), out_ref[0].data(), src[0].data(), &used_ref, size, dst_size, false);
    const int n_ref = polyphase_run(ref.get(), out_ref[1].data(), src[1].data(), &used_ref, size, dst_size, true);
    resample_set_isa(isa);
    int n_simd = 0;
    if (frames) {
      // Holds dst_size + 1 frames, so the guard here is a whole frame, and the copy below includes
      // it for the same check as separate outputs.
      std::vector<int16_t> out(2 * static_cast<size_t>(dst_size + 1), 0x2222);
      n_simd =
          polyphase_run_pair_frames(simd.get(), out.data(), src[0].data(), src[1].data(), &used_simd, size, dst_size);
      for (int i = 0; i <= dst_size; ++i)
        for (int ch = 0; ch < 2; ++ch) out_simd[ch][i] = out[2 * i + ch];
    } else {
      n_simd = polyphase_run_pair(simd.get(), out_simd[0].data(), out_simd[1].data(), src[0].data(), src[1].data(),
                                  &used_simd, size, dst_size);
    }
    const std::string where = std::string(resample_isa_name(isa)) + (frames ? " frames " : " pair ") +
                              std::to_string(cfg.in_rate) + "->" + std::to_string(cfg.out_rate) + " taps " +
                              std::to_string(ref->taps) + " block " + std::to_string(block);
    ASSERT_EQ(n_ref, n_simd) << where;
    ASSERT_EQ(used_ref, used_simd) << where;
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < n_ref; ++i)
        ASSERT_EQ(out_ref[ch][i], out_simd[ch][i]) << where << " channel " << ch << " sample " << i;
      for (int i = n_ref; i <= dst_size; ++i)
        ASSERT_EQ(out_simd[ch][i], 0x2222) << where << " channel " << ch << " wrote past its outputs at " << i;
      carry[ch].assign(src[ch].begin() + used_ref, src[ch].end());
    }
    expect_same_state(*ref, *simd, where);
    if (rng.range(0, 4) == 0) {
      const int distance = rng.range(1, 30000);
      const int delta = rng.range(-distance / 2, distance / 2);
      polyphase_compensate(ref.get(), delta, distance);
      polyphase_compensate(simd.get(), delta, distance);
    }
  }
}

TEST(ResampleSimd, PairAndFramesMatchTheReferenceChannelByChannel) {
  uint64_t seed = 900;
  // The reference is included here because its paired calls are also checked against its own
  // single-channel runs.
  for (ResampleIsa isa : {ResampleIsa::Reference, ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512}) {
    if (!resample_isa_supported(isa)) continue;
    for (bool frames : {false, true}) {
      for (const Config& cfg : kConfigs) compare_pair_streams(isa, cfg, ++seed, frames);
      for (const Config& cfg : kPeriodicConfigs) compare_pair_streams(isa, cfg, ++seed, frames);
    }
  }
}

// Banks made to provoke the 32-bit wrap of the accumulator and pmaddwd's one overflow
// ((-32768)^2 twice in one pair): the wrapped sums must still agree bit for bit.
TEST(ResampleSimd, MatchesReferenceWhenTheAccumulatorWraps) {
  const std::vector<ResampleIsa> isas = simd_isas();
  if (isas.empty()) GTEST_SKIP() << "no SIMD variant on this CPU";
  for (ResampleIsa isa : isas) {
    for (int filter_size : {16, 18, 23, 24, 32, 48, 13}) {
      IsaScope scope;
      CorePtr ref(polyphase_init(48000, 48000, filter_size, 10, 1.0));
      CorePtr simd(polyphase_init(48000, 48000, filter_size, 10, 1.0));
      // One row of taps coefficients for each of the 1024 phases, which is the size to overwrite.
      const size_t entries = static_cast<size_t>(ref->taps) * 1024;
      TestRandom rng(static_cast<uint64_t>(filter_size));
      for (size_t i = 0; i < entries; ++i) {
        const int pick = rng.range(0, 3);
        const int16_t v = pick == 0 ? -32768 : pick == 1 ? 32767 : rng.sample();
        // Both banks must receive the same value. With samples of -32768, two such coefficients in
        // a pair sum to 2 * 2^30 = 2^31, one more than a signed 32-bit lane holds.
        ref->bank[i] = simd->bank[i] = v;
      }
      std::vector<int16_t> src(30000);
      // Any draw other than 0 gives -32768, so long runs of the extreme value meet the extreme
      // coefficients.
      for (auto& s : src) s = rng.range(0, 2) ? -32768 : rng.sample();
      // At equal rates the step is exactly 1024 phases, so the phase would never change and a
      // single row would be read. This compensation gives about 935.6 phases per output and so
      // visits many rows.
      polyphase_compensate(ref.get(), 777, 9000);
      polyphase_compensate(simd.get(), 777, 9000);
      std::vector<int16_t> out_ref(40000), out_simd(40000);
      int used_ref = 0, used_simd = 0;
      resample_set_isa(ResampleIsa::Reference);
      const int n_ref = polyphase_run(ref.get(), out_ref.data(), src.data(), &used_ref, 30000, 40000, true);
      resample_set_isa(isa);
      const int n_simd = polyphase_run(simd.get(), out_simd.data(), src.data(), &used_simd, 30000, 40000, true);
      ASSERT_EQ(n_ref, n_simd);
      EXPECT_EQ(used_ref, used_simd);
      // Compares the whole buffers: beyond the outputs both were zero-filled, so a stray nonzero
      // write shows too.
      EXPECT_EQ(out_ref, out_simd) << resample_isa_name(isa) << " taps " << ref->taps;
      expect_same_state(*ref, *simd, resample_isa_name(isa));
    }
  }
}

TEST(ResampleSimd, ForcedOffUsesTheReference) {
  // Only the selection is read back here, and the scope then returns to the kernel in use before.
  IsaScope scope;
  EXPECT_TRUE(resample_set_isa(ResampleIsa::Reference));
  EXPECT_EQ(resample_isa(), ResampleIsa::Reference);
}

}  // namespace
