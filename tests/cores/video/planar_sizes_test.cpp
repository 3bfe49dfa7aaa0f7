// Which sizes each routine takes, the byte counts callers size buffers with, and that a
// refused size touches nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "planar.h"

using namespace mivo;

namespace {

// The first two numbers are the source width and height, the next two the destination's. Checks
// that take one size leave the destination at 0.
struct Sizes {
  int a, b, c, d;
  bool accepted;
};

// Both sides must be even because a chroma sample covers 2x2 pixels. The upper limit is the packed
// byte count: 2 * 32768 * 32766 = 2147352576 fits, 2 * 32768 * 32768 = 2147483648 is one over
// INT32_MAX.
TEST(PlanarSizes, PackedToYv12TakesEvenPositiveSizes) {
  const Sizes kCases[] = {
      {2, 2, 0, 0, true},          {320, 240, 0, 0, true}, {1920, 1080, 0, 0, true},   {1, 2, 0, 0, false},
      {2, 1, 0, 0, false},         {3, 4, 0, 0, false},    {0, 2, 0, 0, false},        {2, 0, 0, 0, false},
      {-2, 2, 0, 0, false},        {2, -240, 0, 0, false}, {32768, 32766, 0, 0, true},  // 2 W H just fits 32 bits
      {32768, 32768, 0, 0, false},
  };
  for (const Sizes& s : kCases) EXPECT_EQ(PackedToYv12Accepts(s.a, s.b), s.accepted) << s.a << "x" << s.b;
}

TEST(PlanarSizes, ScalersTakePositiveSizesUpToTheLargestSourceSide) {
  // Two separate limits apply. A source side may be at most 65538, and the plane must fit a signed
  // 32-bit count: 65538 * 32767 = 2147483646 does, one more row does not. The side limit is for
  // the source alone, as the destination of 65539 shows.
  const Sizes kPlane[] = {
      {3, 5, 7, 9, true},      {1, 1, 1, 1, true},         {65538, 1, 1, 1, true},      {65539, 1, 1, 1, false},
      {1, 65539, 1, 1, false}, {65538, 32767, 2, 2, true}, {65538, 32768, 2, 2, false}, {2, 2, 0, 2, false},
      {2, 2, 2, -2, false},    {0, 2, 2, 2, false},        {2, 2, 65539, 2, true},
  };
  for (const Sizes& s : kPlane)
    EXPECT_EQ(ScalePlaneAccepts(s.a, s.b, s.c, s.d), s.accepted) << s.a << "x" << s.b << " to " << s.c << "x" << s.d;

  // Adds even sides, for source and destination, to the plane rules. That makes 65540 the first
  // even width above the limit.
  const Sizes kYv12[] = {
      {720, 576, 320, 240, true},   {176, 144, 320, 240, true},  {320, 240, 320, 240, true},
      {2, 2, 2, 2, true},           {721, 576, 320, 240, false}, {720, 575, 320, 240, false},
      {720, 576, 321, 240, false},  {720, 576, 320, 0, false},   {-720, 576, 320, 240, false},
      {720, -576, 320, 240, false}, {65538, 2, 2, 2, true},      {65540, 2, 2, 2, false},
  };
  for (const Sizes& s : kYv12)
    EXPECT_EQ(ScaleYv12Accepts(s.a, s.b, s.c, s.d), s.accepted) << s.a << "x" << s.b << " to " << s.c << "x" << s.d;
}

// Odd sizes are fine as no chroma is involved. 46340 squared is 2147395600 and fits 32 bits; 46341
// squared is 2147488281 and does not.
TEST(PlanarSizes, MedianTakesAnyPositiveSize) {
  const Sizes kCases[] = {{1, 1, 0, 0, true},         {1, 7, 0, 0, true},   {7, 1, 0, 0, true},
                          {0, 1, 0, 0, false},        {1, -1, 0, 0, false}, {46340, 46340, 0, 0, true},
                          {46341, 46341, 0, 0, false}};
  for (const Sizes& s : kCases) EXPECT_EQ(Median3x3LumaAccepts(s.a, s.b), s.accepted) << s.a << "x" << s.b;
}

TEST(PlanarSizes, SourceStridesHoldTheirRowsWithin32Bits) {
  EXPECT_TRUE(SourceStrideAccepts(640, 640, 480));
  EXPECT_TRUE(SourceStrideAccepts(644, 642, 362));
  EXPECT_TRUE(SourceStrideAccepts(324, 321, 181));
  EXPECT_FALSE(SourceStrideAccepts(641, 642, 362));
  EXPECT_FALSE(SourceStrideAccepts(0, 0, 2));
  EXPECT_FALSE(SourceStrideAccepts(-644, 642, 2));
  EXPECT_FALSE(SourceStrideAccepts(644, 642, 0));
  // The last row must end within a signed 32-bit byte count.
  EXPECT_TRUE(SourceStrideAccepts(65536, 65535, 32768));
  // The count is stride * (rows - 1) + rowBytes: 65536 * 32767 + 65535 is exactly INT32_MAX, and
  // one more byte in the row exceeds it.
  EXPECT_FALSE(SourceStrideAccepts(65536, 65536, 32768));
  // With a single row the stride is not multiplied in, so the largest stride passes; a second row
  // would end one byte beyond the limit.
  EXPECT_TRUE(SourceStrideAccepts(INT32_MAX, 1, 1));
  EXPECT_FALSE(SourceStrideAccepts(INT32_MAX, 1, 2));
}

TEST(PlanarSizes, ByteCounts) {
  EXPECT_EQ(Yv12PictureBytes(320, 240), 115200u);
  EXPECT_EQ(PackedFrameBytes(320, 240), 153600u);
  EXPECT_EQ(PlaneBytes(320, 240), 76800u);
  EXPECT_EQ(Yv12PictureBytes(2, 2), 6u);
  EXPECT_EQ(PlaneBytes(3, 5), 15u);
  // Zero is the answer for a refused size. The last two pairs are even and positive, so they fail
  // by size alone; 65536 x 32768 at two bytes a pixel is 4294967296, which would wrap in 32-bit
  // arithmetic.
  for (auto [w, h] : {std::pair{3, 2}, {2, 3}, {0, 2}, {-2, 2}, {2, -2}, {65536, 32768}, {2147483646, 2147483646}}) {
    EXPECT_EQ(Yv12PictureBytes(w, h), 0u) << w << "x" << h;
    EXPECT_EQ(PackedFrameBytes(w, h), 0u) << w << "x" << h;
  }
  EXPECT_EQ(PlaneBytes(0, 5), 0u);
  EXPECT_EQ(PlaneBytes(46341, 46341), 0u);
}

// The strides match the row widths, so in the calls using this a refusal comes from the size and
// not from a short stride.
Yv12Source NullPlanes(int w) { return Yv12Source{{nullptr, nullptr, nullptr}, {w, w / 2, w / 2}}; }

// Null buffers: any access at all would fault.
TEST(PlanarSizes, RefusedSizesTouchNoBuffer) {
  // Each bad size is tried as a source and, in the last call, as a destination for a valid 320x240
  // source.
  for (auto [w, h] : {std::pair{3, 2}, {2, 3}, {0, 0}, {-2, 2}, {2, -240}}) {
    Yuy2ToYv12(nullptr, 2 * w, nullptr, w, h);
    UyvyToYv12(nullptr, 2 * w, nullptr, w, h);
    ScaleYv12(NullPlanes(w), w, h, nullptr, 320, 240);
    ScaleYv12(NullPlanes(320), 320, 240, nullptr, w, h);
  }
  ScalePlane(nullptr, 320, 320, 240, nullptr, 0, 240);
  ScalePlane(nullptr, 320, 320, 240, nullptr, 320, -1);
  ScalePlane(nullptr, 65539, 65539, 1, nullptr, 2, 1);
  ScaleYv12(NullPlanes(720), 720, 576, nullptr, 1, 1);  // halved destination would be 0
  // Strides shorter than a row, or whose last row would end beyond 32 bits.
  Yuy2ToYv12(nullptr, 2 * 320 - 1, nullptr, 320, 240);
  UyvyToYv12(nullptr, 0, nullptr, 320, 240);
  Yuy2ToYv12(nullptr, -640, nullptr, 320, 240);
  ScalePlane(nullptr, 319, 320, 240, nullptr, 320, 240);
  // Long enough for a row, but three strides of 1073741823 put the fourth row beyond a signed
  // 32-bit count.
  ScalePlane(nullptr, INT32_MAX / 2, 320, 4, nullptr, 320, 240);
  // Just the V stride is short, 359 for rows of 360, so both chroma strides need checking and not
  // the luma stride alone.
  const Yv12Source shortChroma{{nullptr, nullptr, nullptr}, {720, 359, 360}};
  ScaleYv12(shortChroma, 720, 576, nullptr, 320, 240);
  Median3x3Luma(nullptr, nullptr, 0, 10);
  Median3x3Luma(nullptr, nullptr, 10, -1);
}

}  // namespace
