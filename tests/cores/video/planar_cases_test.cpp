// What the routines compute, through the public functions, at every instruction-set level
// this CPU offers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "planar.h"
#include "planar_kernels.h"

using namespace mivo;

namespace {

using planar::Isa;
using Bytes = std::vector<uint8_t>;

// Keeps the levels not above what the CPU reports, so the enumerators have to be ordered from
// least to most capable. On a CPU that reports Ssse3 the list is Reference, Sse2, Ssse3.
std::vector<Isa> AllLevels() {
  std::vector<Isa> isas;
  for (Isa isa : {Isa::Reference, Isa::Sse2, Isa::Ssse3, Isa::Avx2})
    if (isa <= planar::CpuIsa()) isas.push_back(isa);
  return isas;
}

// Parameterized by instruction-set level: SetUp forces the level before the test body, so the same
// expected values are required of each implementation and a vector routine cannot differ from the
// reference by even one byte.
class PlanarCases : public ::testing::TestWithParam<Isa> {
 protected:
  void SetUp() override { planar::ForceIsa(GetParam()); }
  void TearDown() override { planar::ForceIsa(planar::ActiveIsa()); }
};

// The level's name becomes part of the test name, so IsaName must give distinct names made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Levels, PlanarCases, ::testing::ValuesIn(AllLevels()),
                         [](const ::testing::TestParamInfo<Isa>& i) { return std::string(planar::IsaName(i.param)); });

// Runs one converter between two guarded buffers, at the tight stride of two bytes a pixel. Vector
// code that loads or stores beyond the last row faults, and destination bytes left unwritten come
// back as 0xEE.
Bytes Guarded(void (*convert)(const uint8_t*, int, uint8_t*, int, int), const Bytes& frame, int W, int H) {
  GuardedBuffer src(frame.size());
  std::copy(frame.begin(), frame.end(), src.data());
  GuardedBuffer dst(Yv12PictureBytes(W, H), 0xEE);
  convert(src.data(), 2 * W, dst.data(), W, H);
  return Bytes(dst.data(), dst.data() + dst.size());
}

// One packed frame from per-pixel-pair values, in either byte order.
struct Pair {
  uint8_t yLeft, u, yRight, v;
};
// The list is one run of pairs without row breaks; the caller's width decides where rows end, so
// two pairs make a 2x2 frame or one row of a 4-pixel-wide frame.
Bytes Packed(const std::vector<Pair>& pairs, bool uyvy) {
  Bytes out;
  for (const Pair& p : pairs) {
    if (uyvy)
      out.insert(out.end(), {p.u, p.yLeft, p.v, p.yRight});
    else
      out.insert(out.end(), {p.yLeft, p.u, p.yRight, p.v});
  }
  return out;
}

// Both frames describe the same picture in different byte order. Luma is copied; each chroma value
// is the average of the two rows, V = (200 + 201 + 1) >> 1 = 201 and U = (10 + 11 + 1) >> 1 = 11,
// with V stored first.
TEST_P(PlanarCases, TwoByTwoFramesGiveLumaThenVThenU) {
  const Bytes yuy2 = {16, 10, 17, 200, 18, 11, 19, 201};
  const Bytes uyvy = {10, 16, 200, 17, 11, 18, 201, 19};
  const Bytes expected = {16, 17, 18, 19, 201, 11};
  EXPECT_EQ(Guarded(Yuy2ToYv12, yuy2, 2, 2), expected);
  EXPECT_EQ(Guarded(UyvyToYv12, uyvy, 2, 2), expected);
}

TEST_P(PlanarCases, ChromaAveragesRoundHalfUp) {
  struct Case {
    uint8_t top, bottom, average;
  };
  // The sum needs more than 8 bits before the shift: 0 + 255 + 1 = 256 gives 128, where a wrapped
  // byte would give 0. The pair 10 and 11 separates rounding up from truncation, which would give
  // 10.
  const Case kCases[] = {{10, 11, 11}, {0, 255, 128}, {0, 1, 1}, {0, 0, 0}, {254, 255, 255}, {255, 255, 255}};
  for (const Case& c : kCases) {
    for (bool uyvy : {false, true}) {
      // U has the larger or smaller value on top and V has them exchanged, so both orders of
      // adding are covered. Bytes 4 and 5 of the output are V and U, after four luma bytes.
      const Bytes frame = Packed({{1, c.top, 2, c.bottom}, {3, c.bottom, 4, c.top}}, uyvy);
      const Bytes out = Guarded(uyvy ? UyvyToYv12 : Yuy2ToYv12, frame, 2, 2);
      EXPECT_EQ(out[4], c.average) << int(c.top) << "+" << int(c.bottom);
      EXPECT_EQ(out[5], c.average) << int(c.top) << "+" << int(c.bottom);
    }
  }
}

// A 4 x 4 frame whose byte i of row r holds 16 r + i: shows where every plane's rows land.
TEST_P(PlanarCases, PlanesOfALargerFrame) {
  std::vector<Pair> pairs;
  for (int r = 0; r < 4; ++r)
    for (int p = 0; p < 2; ++p) {
      // The pair's four bytes start at b: row 1, pair 1 holds 20, 21, 22, 23. Luma takes the even
      // values, U the ones at b + 1 and V the ones at b + 3, so U begins with (1 + 17 + 1) >> 1 =
      // 9.
      const uint8_t b = static_cast<uint8_t>(16 * r + 4 * p);
      pairs.push_back({b, static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 2), static_cast<uint8_t>(b + 3)});
    }
  const Bytes expected = {0,  2,  4,  6,  16, 18, 20, 22, 32, 34,
                          36, 38, 48, 50, 52, 54, 11, 15, 43, 47,  // V: (3 + 19 + 1) >> 1, ...
                          9,  13, 41, 45};                         // U
  EXPECT_EQ(Guarded(Yuy2ToYv12, Packed(pairs, false), 4, 4), expected);
  EXPECT_EQ(Guarded(UyvyToYv12, Packed(pairs, true), 4, 4), expected);
}

// The source column behind each destination column, read back from two passes over a row
// holding the low and the high byte of every column's index.
std::vector<int> SampledColumns(int srcW, int dstW) {
  // A byte can hold just 256 different columns, so the index is sent in two halves and joined
  // again. Column 700 comes back as 188 from the low pass and 2 from the high pass, 188 | 2 << 8 =
  // 700. This works for indices up to 65535.
  std::vector<int> columns(dstW, 0);
  for (int shift : {0, 8}) {
    GuardedBuffer src(srcW);
    for (int x = 0; x < srcW; ++x) src[x] = static_cast<uint8_t>(x >> shift);
    GuardedBuffer dst(dstW, 0xEE);
    ScalePlane(src.data(), srcW, srcW, 1, dst.data(), dstW, 1);
    for (int x = 0; x < dstW; ++x) columns[x] |= dst[x] << shift;
  }
  return columns;
}

// The same method turned on its side: the plane is one pixel wide with a stride of 1, so the
// destination shows which source row was picked.
std::vector<int> SampledRows(int srcH, int dstH) {
  std::vector<int> rows(dstH, 0);
  for (int shift : {0, 8}) {
    GuardedBuffer src(srcH);
    for (int y = 0; y < srcH; ++y) src[y] = static_cast<uint8_t>(y >> shift);
    GuardedBuffer dst(dstH, 0xEE);
    ScalePlane(src.data(), 1, 1, srcH, dst.data(), 1, dstH);
    for (int y = 0; y < dstH; ++y) rows[y] |= dst[y] << shift;
  }
  return rows;
}

std::vector<int> Prefix(const std::vector<int>& v, size_t n) { return {v.begin(), v.begin() + n}; }
std::vector<int> Suffix(const std::vector<int>& v, size_t n) { return {v.end() - n, v.end()}; }

// The expected columns lie just under x * source / destination, so a position that is exactly
// whole selects the column before it. Halving therefore gives 0, 1, 3, 5 and not 0, 2, 4, 6.
// Replacing the steps with exact division would fail here.
TEST_P(PlanarCases, ScalePlaneColumns) {
  std::vector<int> halving{0};
  for (int x = 1; x < 320; ++x) halving.push_back(2 * x - 1);
  EXPECT_EQ(SampledColumns(640, 320), halving);
  EXPECT_EQ(SampledColumns(4, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(SampledColumns(2, 4), (std::vector<int>{0, 0, 0, 1}));

  // The ratio is 176 / 320 = 0.55: positions 0.55, 1.1, 1.65, 2.2 and 2.75 truncate to 0, 1, 1, 2,
  // 2 after the leading 0.
  const std::vector<int> qcif = SampledColumns(176, 320);
  EXPECT_EQ(Prefix(qcif, 6), (std::vector<int>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(Suffix(qcif, 3), (std::vector<int>{174, 174, 175}));

  // Equal sizes do not give an identity: the first column appears twice and the last one is left
  // out. The widths include 33, which is no multiple of a vector register's size.
  for (int w : {8, 33, 720}) {
    std::vector<int> same{0};
    for (int x = 0; x < w - 1; ++x) same.push_back(x);
    EXPECT_EQ(SampledColumns(w, w), same) << w;
  }
}

// Both reductions have the ratio 2.4, so 2.4, 4.8 and 7.2 give rows 2, 4 and 7. Luma and
// half-height chroma thus follow the same pattern.
TEST_P(PlanarCases, ScalePlaneRowsFollowTheSameSteps) {
  EXPECT_EQ(SampledRows(2, 4), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(Prefix(SampledRows(576, 240), 4), (std::vector<int>{0, 2, 4, 7}));
  EXPECT_EQ(Prefix(SampledRows(288, 120), 4), (std::vector<int>{0, 2, 4, 7}));
}

// The largest source side the steps allow, where size * 32767 only just fits 32 bits.
TEST_P(PlanarCases, ScalePlaneAtTheLargestSourceSide) {
  // The shortfall of the steps grows with the position. Exact division puts the second column at
  // 32769, the steps give 32767; for three rows 21846 and 43692 become 21845 and 43690.
  EXPECT_EQ(SampledColumns(kScaleMaxSourceSide, 2), (std::vector<int>{0, 32767}));
  EXPECT_EQ(SampledRows(kScaleMaxSourceSide, 3), (std::vector<int>{0, 21845, 43690}));
}

// Uses ScalePlane's own sampling as the reference, so this checks that ScaleYv12 finds the three
// planes and scales each by its own dimensions; the steps themselves are pinned by the tests
// above.
TEST_P(PlanarCases, ScaleYv12SamplesEachPlaneAtItsOwnSize) {
  const int sw = 720, sh = 576, dw = 320, dh = 240;
  GuardedBuffer src(Yv12PictureBytes(sw, sh));
  uint32_t seed = 12345;
  for (size_t i = 0; i < src.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    src[i] = static_cast<uint8_t>(seed >> 24);
  }
  GuardedBuffer dst(Yv12PictureBytes(dw, dh), 0xEE);
  ScaleYv12(PackedYv12(src.data(), sw, sh), sw, sh, dst.data(), dw, dh);

  EXPECT_EQ(Prefix(SampledColumns(sw, dw), 6), (std::vector<int>{0, 2, 4, 6, 8, 11}));
  struct Plane {
    int srcOffset, dstOffset, sw, sh, dw, dh;
  };
  // Y, then V at w * h, then U at w * h * 5 / 4, on both sides. For 720x576 the chroma planes
  // start at 414720 and 518400.
  const Plane planes[] = {{0, 0, sw, sh, dw, dh},
                          {sw * sh, dw * dh, sw / 2, sh / 2, dw / 2, dh / 2},
                          {sw * sh * 5 / 4, dw * dh * 5 / 4, sw / 2, sh / 2, dw / 2, dh / 2}};
  for (const Plane& p : planes) {
    // Columns and rows are chosen independently, so one list of each is enough to predict every
    // pixel of the plane.
    const std::vector<int> cols = SampledColumns(p.sw, p.dw);
    const std::vector<int> rows = SampledRows(p.sh, p.dh);
    for (int y = 0; y < p.dh; ++y)
      for (int x = 0; x < p.dw; ++x)
        ASSERT_EQ(dst[p.dstOffset + y * p.dw + x], src[p.srcOffset + rows[y] * p.sw + cols[x]])
            << "plane at " << p.dstOffset << ", " << x << "," << y;
  }
}

// The same picture with rows apart by more than their bytes, padding filled with a byte no row
// holds: every routine must give exactly what it gives for the rows with no gap.
Bytes Spread(const Bytes& tight, int rowBytes, int rows, int stride) {
  // The stride must be at least rowBytes, or rows would overwrite one another. The padding after
  // the last row is filled as well.
  Bytes out(static_cast<size_t>(stride) * rows, 0xFF);
  for (int r = 0; r < rows; ++r)
    std::copy(tight.begin() + r * rowBytes, tight.begin() + (r + 1) * rowBytes, out.begin() + r * stride);
  return out;
}

Bytes Noise(size_t n, uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>((seed >> 24) % 200);  // never 0xFF, the padding
  }
  return out;
}

// Compares each routine with itself, tight rows against spread rows, so what it computes is left
// to the other tests and just the stride handling is at stake.
TEST_P(PlanarCases, StridedSourcesReadAsTheirRowsWithNoGap) {
  struct Case {
    int w, h, lumaStride, chromaStride;
  };
  // Decoders' 4-byte padding of odd chroma widths (642: 644 and 324), and rcSource-style strides.
  const Case kCases[] = {{642, 362, 644, 324}, {854, 480, 856, 428}, {1366, 768, 1368, 684},
                         {640, 480, 704, 352}, {320, 240, 336, 170}, {2, 2, 5, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const int cw = c.w / 2, ch = c.h / 2;
    // A different seed for each plane makes their contents differ, so a mix-up of V and U, which
    // have equal sizes, is caught.
    const Bytes y = Noise(static_cast<size_t>(c.w) * c.h, 1), v = Noise(cw * ch, 2), u = Noise(cw * ch, 3);
    Bytes tight = y;
    tight.insert(tight.end(), v.begin(), v.end());
    tight.insert(tight.end(), u.begin(), u.end());
    const Bytes ys = Spread(y, c.w, c.h, c.lumaStride), vs = Spread(v, cw, ch, c.chromaStride),
                us = Spread(u, cw, ch, c.chromaStride);
    const Yv12Source strided{{ys.data(), vs.data(), us.data()}, {c.lumaStride, c.chromaStride, c.chromaStride}};
    // Scales to the usual output size, to the source's own size and to 176x144, so shrinking,
    // equal sizes and, for the 2x2 source, enlarging are covered.
    for (auto [dw, dh] : {std::pair{320, 240}, {c.w, c.h}, {176, 144}}) {
      Bytes expected(Yv12PictureBytes(dw, dh), 0xEE), actual(expected.size(), 0xEE);
      ScaleYv12(PackedYv12(tight.data(), c.w, c.h), c.w, c.h, expected.data(), dw, dh);
      ScaleYv12(strided, c.w, c.h, actual.data(), dw, dh);
      EXPECT_EQ(actual, expected) << "to " << dw << "x" << dh;
    }
    const Bytes packed = Noise(2 * static_cast<size_t>(c.w) * c.h, 4);
    // Gives the packed rows the same number of padding bytes as the luma rows: 642 pixels take
    // 1284 bytes at a stride of 1286. The 2x2 case gives 4 bytes at a stride of 7, so rows may
    // start at odd positions.
    const int packedStride = 2 * c.w + (c.lumaStride - c.w);
    const Bytes spread = Spread(packed, 2 * c.w, c.h, packedStride);
    for (auto convert : {Yuy2ToYv12, UyvyToYv12}) {
      Bytes expected(Yv12PictureBytes(c.w, c.h), 0xEE), actual(expected.size(), 0xEE);
      convert(packed.data(), 2 * c.w, expected.data(), c.w, c.h);
      convert(spread.data(), packedStride, actual.data(), c.w, c.h);
      EXPECT_EQ(actual, expected) << "packed stride " << packedStride;
    }
  }
}

struct MedianCase {
  const char* name;
  int w, h;
  Bytes input, expected;
};

Bytes Median(const Bytes& input, int w, int h) {
  GuardedBuffer src(input.size());
  std::copy(input.begin(), input.end(), src.data());
  GuardedBuffer dst(input.size(), 0xEE);
  Median3x3Luma(src.data(), dst.data(), w, h);
  return Bytes(dst.data(), dst.data() + dst.size());
}

Bytes Flat(int w, int h, uint8_t value) { return Bytes(static_cast<size_t>(w) * h, value); }

// Takes the frame by value and returns the changed copy, so a flat frame can serve as input and
// expected result alike. Points are x, y and must lie inside the frame.
Bytes With(Bytes b, int w, std::initializer_list<std::pair<int, int>> points, uint8_t value) {
  for (auto [x, y] : points) b[y * w + x] = value;
  return b;
}

// The filter takes the median of three pixels in each of three rows, then the median of those
// results, with coordinates clamped at the borders. In the 1 x 5 case the row step changes
// nothing, so the fourth pixel becomes the median of 255, 0 and 255, which is 255, while the first
// sees 0, 0 and 255 and stays 0.
TEST_P(PlanarCases, Median) {
  const int w = 320, h = 240;
  Bytes topRow = Flat(40, 6, 10), leftColumn = Flat(40, 6, 10);
  for (int x = 0; x < 40; ++x) topRow[x] = 250;
  for (int y = 0; y < 6; ++y) leftColumn[y * 40] = 250;
  const MedianCase kCases[] = {
      {"flat frame unchanged", w, h, Flat(w, h, 77), Flat(w, h, 77)},
      {"isolated bright pixels removed", w, h,
       With(Flat(w, h, 16), w, {{160, 120}, {0, 50}, {200, 0}, {319, 100}, {100, 239}}, 235), Flat(w, h, 16)},
      // A corner pixel is repeated both ways by the clamping and outvotes its neighbours.
      {"corner pixels kept", w, h, With(Flat(w, h, 16), w, {{0, 0}, {319, 239}}, 235),
       With(Flat(w, h, 16), w, {{0, 0}, {319, 239}}, 235)},
      // Clamping repeats the edge row and column, so a bright edge line survives.
      {"top row kept by clamping", 40, 6, topRow, topRow},
      {"left column kept by clamping", 40, 6, leftColumn, leftColumn},
      {"one pixel wide", 1, 5, {0, 255, 255, 0, 255}, {0, 255, 255, 255, 255}},
      {"one pixel high", 5, 1, {0, 255, 255, 0, 255}, {0, 255, 255, 255, 255}},
      {"one pixel", 1, 1, {42}, {42}},
      // At the centre the median of the row medians (8, 2, 4), not of all nine pixels (7).
      {"median of row medians", 3, 3, {7, 8, 9, 1, 2, 9, 3, 4, 9}, {7, 8, 9, 3, 4, 9, 3, 4, 9}},
  };
  for (const MedianCase& c : kCases) EXPECT_EQ(Median(c.input, c.w, c.h), c.expected) << c.name;
}

}  // namespace
