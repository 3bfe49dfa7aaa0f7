/*
 * Compares the vectorised passes that split interleaved stereo into planes, or join planes into
 * stereo, with the plain loops. The first test runs both forms on the same random input and
 * compares whole buffers, guards included; instruction sets the CPU lacks are passed over. The
 * second pins the plain loops to written-out values, since agreement alone would not show that
 * left and right are the right way round.
 */
#include "frame_passes.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every instruction set's passes against the plain loops, bit for bit: every length up to a few
// vector widths (the remainders), then longer ones, from every starting sample; the arrays are
// guarded on both sides, so a pass that writes past its frames shows.
TEST(FramePasses, EveryFormMatchesThePlainLoops) {
  constexpr int16_t kGuard = 0x5A5A;
  // Forty samples are 80 bytes, more than one 64-byte AVX-512 register, so a full vector store too
  // many still lands inside the buffer, where the comparison sees it.
  constexpr int kSlack = 40;
  const FramePasses& plain = frame_passes(ResampleIsa::Reference);
  for (ResampleIsa isa : {ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512}) {
    if (!resample_isa_supported(isa)) continue;
    const FramePasses& fast = frame_passes(isa);
    for (int frames : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 100, 1763}) {
      // The start moves planes by one sample and frames by two, so loads and stores are also tried
      // at addresses that are not vector aligned.
      for (int start = 0; start < 3; ++start) {
        const std::vector<int16_t> from = random_samples(2 * (frames + start) + 2 * kSlack, 31 * frames + start);
        const int16_t* in = from.data() + 2 * start;
        auto planes = [&](const FramePasses& p, bool both) {
          std::vector<int16_t> left(frames + kSlack, kGuard), right(frames + kSlack, kGuard);
          if (both)
            p.split_stereo(left.data() + start, right.data() + start, in, frames);
          else
            p.split_left(left.data() + start, in, frames);
          // Both planes go into one vector so a single comparison covers them. For split_left the
          // right half stays all guard.
          left.insert(left.end(), right.begin(), right.end());
          return left;
        };
        auto joined = [&](const FramePasses& p) {
          std::vector<int16_t> to(2 * (frames + kSlack), kGuard);
          // The two planes are just different stretches of the same random input; the right one
          // ends at 2 * frames + 20 samples from in, within the 2 * frames + 80 available.
          p.join_stereo(to.data() + 2 * start, in, in + frames + kSlack / 2, frames);
          return to;
        };
        const std::string where = std::string(resample_isa_name(isa)) + " frames " + std::to_string(frames) +
                                  " start " + std::to_string(start);
        EXPECT_EQ(planes(fast, true), planes(plain, true)) << where;
        EXPECT_EQ(planes(fast, false), planes(plain, false)) << where;
        EXPECT_EQ(joined(fast), joined(plain)) << where;
      }
    }
  }
}

TEST(FramePasses, PlainLoopsKeepEachSide) {
  const std::vector<int16_t> frames = {-32768, 32767, 1, -1, 0, -2};
  std::vector<int16_t> left(3), right(3), only(3), back(6);
  const FramePasses& plain = frame_passes(ResampleIsa::Reference);
  plain.split_stereo(left.data(), right.data(), frames.data(), 3);
  plain.split_left(only.data(), frames.data(), 3);
  plain.join_stereo(back.data(), left.data(), right.data(), 3);
  EXPECT_EQ(left, (std::vector<int16_t>{-32768, 1, 0}));
  EXPECT_EQ(right, (std::vector<int16_t>{32767, -1, -2}));
  EXPECT_EQ(only, left);
  EXPECT_EQ(back, frames);
}

}  // namespace
