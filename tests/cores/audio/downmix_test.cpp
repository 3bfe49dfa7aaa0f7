#include "downmix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "guarded_buffer.h"

namespace mivo_test {
namespace {

constexpr int32_t H = 5793;  // 0.7071 in Q13
constexpr int32_t U = 8192;  // 1
constexpr int32_t Q = 4096;  // 0.5

struct LayoutCase {
  int channels;
  uint32_t mask;
  uint32_t layout;
};

const LayoutCase kLayouts[] = {
    {3, 0, 0x7},              // L R C
    {4, 0, 0x33},             // L R BL BR
    {5, 0, 0x37},             // L R C BL BR
    {6, 0, 0x3F},             // 5.1
    {7, 0, 0x70F},            // 6.1: L R C LFE BC SL SR
    {8, 0, 0x63F},            // 7.1: L R C LFE BL BR SL SR
    {6, 0x3F, 0x3F},          // the mask as it stands
    {6, 0x60F, 0x60F},        // 5.1 with side surrounds
    {4, 0x107, 0x107},        // L R C BC
    {3, 0x0B, 0x0B},          // 2.1
    {8, 0xFF, 0xFF},          // 7.1 wide
    {6, 0x1F, 0x3F},          // five bits for six channels: the default
    {6, 0x7F, 0x3F},          // seven bits
    {6, 0x80000000, 0x3F},    // SPEAKER_ALL
    {6, 0x800 | 0x1F, 0x3F},  // a top speaker: not placed
    {2, 0x3, 0},              // not a downmix
    {9, 0x1FF, 0},
    {0, 0, 0},
};

TEST(Downmix, LayoutFromTheMaskOrTheDefaultOrder) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, mask 0x" << std::hex << c.mask);
    EXPECT_EQ(mivo::DownmixLayout(c.channels, c.mask), c.layout);
  }
}

struct MatrixCase {
  const char* name;
  int inChannels;
  uint32_t mask;
  int outChannels;
  std::vector<int32_t> rows;  // outChannels rows of inChannels
};

const MatrixCase kMatrices[] = {
    {"3.0 stereo", 3, 0, 2, {U, 0, H, 0, U, H}},
    {"3.0 mono", 3, 0, 1, {H, H, U}},
    {"quad stereo", 4, 0, 2, {U, 0, H, 0, 0, U, 0, H}},
    {"quad mono", 4, 0, 1, {H, H, Q, Q}},
    {"5.0 stereo", 5, 0, 2, {U, 0, H, H, 0, 0, U, H, 0, H}},
    {"5.1 stereo, LFE left out", 6, 0x3F, 2, {U, 0, H, 0, H, 0, 0, U, H, 0, 0, H}},
    {"5.1 mono", 6, 0, 1, {H, H, U, 0, Q, Q}},
    {"5.1 side stereo", 6, 0x60F, 2, {U, 0, H, 0, H, 0, 0, U, H, 0, 0, H}},
    {"6.1 stereo: the back centre to both sides", 7, 0, 2, {U, 0, H, 0, H, H, 0, 0, U, H, 0, H, 0, H}},
    {"6.1 mono", 7, 0, 1, {H, H, U, 0, U, Q, Q}},
    {"7.1 stereo", 8, 0, 2, {U, 0, H, 0, H, 0, H, 0, 0, U, H, 0, 0, H, 0, H}},
    {"7.1 mono", 8, 0, 1, {H, H, U, 0, Q, Q, Q, Q}},
    {"7.1 wide stereo", 8, 0xFF, 2, {U, 0, H, 0, H, 0, H, 0, 0, U, H, 0, 0, H, 0, H}},
    {"a mask's channels follow its bits upwards: FR FC BC", 3, 0x106, 2, {0, H, H, U, H, H}},
};

TEST(Downmix, StandardCoefficientsInQ13) {
  for (const MatrixCase& c : kMatrices) {
    SCOPED_TRACE(c.name);
    mivo::DownmixMatrix m;
    ASSERT_TRUE(mivo::MakeDownmix(c.inChannels, c.mask, c.outChannels, &m));
    EXPECT_EQ(m.inChannels, c.inChannels);
    EXPECT_EQ(m.outChannels, c.outChannels);
    std::vector<int32_t> rows;
    for (int o = 0; o < c.outChannels; ++o)
      for (int i = 0; i < c.inChannels; ++i) rows.push_back(m.coef[o][i]);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(Downmix, RefusesCountsOutsideThreeToEightAndOutputsOtherThanOneOrTwo) {
  const int counts[][2] = {{0, 2}, {1, 2}, {2, 2}, {9, 2}, {-1, 1}, {6, 0}, {6, 3}, {6, 6}};
  for (const auto& c : counts) {
    SCOPED_TRACE(testing::Message() << c[0] << " into " << c[1]);
    mivo::DownmixMatrix m;
    m.inChannels = 99;
    EXPECT_FALSE(mivo::MakeDownmix(c[0], 0, c[1], &m));
    EXPECT_EQ(m.inChannels, 0);
    EXPECT_EQ(m.outChannels, 0);
  }
}

struct SampleCase {
  const char* name;
  int inChannels;
  int outChannels;
  std::vector<int16_t> in;   // one frame
  std::vector<int16_t> out;  // one frame
};

// 5.1 is L R C LFE BL BR.
const SampleCase kSamples[] = {
    {"front left alone", 6, 2, {10000, 0, 0, 0, 0, 0}, {10000, 0}},
    {"centre at -3 dB to both", 6, 2, {0, 0, 10000, 0, 0, 0}, {7072, 7072}},  // 57930000 / 8192 = 7071.53
    {"LFE is silent", 6, 2, {0, 0, 0, 32767, 0, 0}, {0, 0}},
    {"back right at -3 dB to the right", 6, 2, {0, 0, 0, 0, 0, -10000}, {0, -7072}},
    {"mono: front left at -3 dB", 6, 1, {10000, 0, 0, 0, 0, 0}, {7072}},
    {"mono: centre at 0 dB", 6, 1, {0, 0, -12345, 0, 0, 0}, {-12345}},
    {"mono: surround at -6 dB", 6, 1, {0, 0, 0, 0, 3, 0}, {2}},            // 1.5 rounds up
    {"rounding: a half goes up", 6, 1, {0, 0, 0, 0, -3, 0}, {-1}},         // -1.5 -> -1
    {"rounding: below a half goes down", 6, 1, {0, 0, 0, 0, -1, 0}, {0}},  // -0.5 -> 0
    {"rounding: -2.5", 6, 1, {0, 0, 0, 0, -5, 0}, {-2}},
    {"saturation above", 6, 2, {32767, 32767, 32767, 0, 32767, 32767}, {32767, 32767}},
    {"saturation below", 6, 2, {-32768, -32768, -32768, 0, -32768, -32768}, {-32768, -32768}},
    {"saturation in mono, 7.1 full scale",
     8,
     1,
     {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768},
     {-32768}},
    {"just below the ceiling", 3, 2, {20000, 0, 18000}, {32729, 12729}},  // 18000 x 5793 / 8192 = 12728.76
    {"opposite channels cancel", 4, 1, {1000, -1000, 2000, -2000}, {0}},
    {"3.0", 3, 2, {100, 200, 300}, {312, 412}},  // 300 x 0.7071 = 212.1
    {"6.1 back centre", 7, 2, {0, 0, 0, 0, 1000, 0, 0}, {707, 707}},
    {"7.1 side left", 8, 2, {0, 0, 0, 0, 0, 0, 8192, 0}, {5793, 0}},
};

TEST(Downmix, RoundsToNearestWithHalvesUpAndSaturates) {
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.name);
    mivo::DownmixMatrix m;
    ASSERT_TRUE(mivo::MakeDownmix(c.inChannels, 0, c.outChannels, &m));
    std::vector<int16_t> in = c.in, out(static_cast<size_t>(c.outChannels) + 1, 0x5A5A);
    // Three frames, the case's frame in the middle: frames do not leak into each other.
    std::vector<int16_t> three(in.size() * 3, 0);
    std::copy(in.begin(), in.end(), three.begin() + static_cast<long>(in.size()));
    std::vector<int16_t> got(static_cast<size_t>(c.outChannels) * 3 + 1, 0x5A5A);
    mivo::Downmix(m, three.data(), got.data(), 3);
    EXPECT_EQ(got.back(), 0x5A5A) << "nothing written beyond the last frame";
    for (int o = 0; o < c.outChannels; ++o) {
      EXPECT_EQ(got[static_cast<size_t>(o)], 0);
      EXPECT_EQ(got[static_cast<size_t>(c.outChannels + o)], c.out[static_cast<size_t>(o)]) << "channel " << o;
      EXPECT_EQ(got[static_cast<size_t>(2 * c.outChannels + o)], 0);
    }
  }
}

#if defined(__SSE2__)
// The SSE2 form against the reference on random input, every layout and count, at every size up
// to a few groups and some large ones: input and output each end against an inaccessible page,
// and the output comes pre-filled, so a read or write beyond the frames faults or shows.
TEST(Downmix, Sse2MatchesTheReferenceBitForBit) {
  std::mt19937 random(20270103);
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 40; ++n) sizes.push_back(n);
  for (size_t n : {255u, 256u, 257u, 1000u, 4099u}) sizes.push_back(n);
  const uint32_t masks[] = {0, 0x60F, 0xFF, 0x107, 0x70F};
  for (int in = mivo::kMinDownmixChannels; in <= mivo::kMaxDownmixChannels; ++in) {
    for (int out = 1; out <= 2; ++out) {
      for (uint32_t mask : masks) {
        mivo::DownmixMatrix m;
        ASSERT_TRUE(mivo::MakeDownmix(in, mask, out, &m));
        for (size_t frames : sizes) {
          SCOPED_TRACE(testing::Message() << in << " into " << out << ", mask 0x" << std::hex << mask << std::dec
                                          << ", " << frames << " frames");
          const size_t inSamples = frames * static_cast<size_t>(in), outSamples = frames * static_cast<size_t>(out);
          GuardedBuffer input(inSamples * 2), reference(outSamples * 2, 0x5A), simd(outSamples * 2, 0x5A);
          auto* samples = reinterpret_cast<int16_t*>(input.data());
          for (size_t i = 0; i < inSamples; ++i) {
            // Half of them at or near full scale, so sums saturate both ways.
            const uint32_t r = random();
            samples[i] = static_cast<int16_t>(r & 1 ? (r & 2 ? 32767 - (r >> 28) : -32768 + (r >> 28)) : r >> 16);
          }
          mivo::DownmixReference(m, samples, reinterpret_cast<int16_t*>(reference.data()), frames);
          mivo::DownmixSse2(m, samples, reinterpret_cast<int16_t*>(simd.data()), frames);
          ASSERT_TRUE(reference == simd);
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace mivo_test
