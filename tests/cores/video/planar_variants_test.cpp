// Every instruction-set variant against the reference, byte for byte, on random pictures.
// Buffers end against an inaccessible page and the two destinations start from different
// bytes, so an overrun faults and a byte left unwritten or written twice differently shows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "planar.h"
#include "planar_kernels.h"

using namespace mivo;

namespace {

using planar::Isa;
using planar::Kernels;

struct Size {
  int w, h;
};
const Size kRealSizes[] = {{176, 144}, {320, 240}, {640, 480}, {720, 576}, {1280, 720}, {1920, 1080}};
// Even sizes whose chroma width is odd: decoders pad their rows to 4 bytes.
const Size kOddChromaSizes[] = {{642, 362}, {854, 480}, {1366, 768}};

std::vector<Isa> Variants() {
  std::vector<Isa> isas;
  for (Isa isa : {Isa::Sse2, Isa::Ssse3, Isa::Avx2})
    if (isa <= planar::CpuIsa()) isas.push_back(isa);
  return isas;
}

void FillRandom(GuardedBuffer& b, uint32_t seed) {
  if (b.size() == 0) return;
  std::mt19937 rng(seed);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng() >> 24);
}

std::string Where(Isa isa, int w, int h) {
  return std::string(planar::IsaName(isa)) + " " + std::to_string(w) + "x" + std::to_string(h);
}

const Kernels kReference = planar::KernelsFor(Isa::Reference);

// Row padding beyond the row's own bytes: none, odd-by-4 ones (a 642 wide picture's chroma rows
// of 321 in 324), and a long one.
const int kPaddings[] = {0, 1, 2, 3, 5, 37};

// Rows stride bytes apart, the last one ending against the guard page; the padding is random
// too, so a variant reading it shows.
struct StridedPlane {
  StridedPlane(int rowBytes, int rows, int padding, uint32_t seed)
      : stride(rowBytes + padding), bytes(static_cast<size_t>(stride) * (rows - 1) + rowBytes) {
    FillRandom(bytes, seed);
  }
  int stride;
  GuardedBuffer bytes;
};

void CheckConversions(Isa isa, int W, int H, int padding = 0) {
  const Kernels k = planar::KernelsFor(isa);
  StridedPlane src(2 * W, H, padding, W * 7919 + H + padding);
  for (bool uyvy : {false, true}) {
    GuardedBuffer expected(Yv12PictureBytes(W, H), 0xA5);
    GuardedBuffer actual(Yv12PictureBytes(W, H), 0x5A);
    (uyvy ? kReference.uyvyToYv12 : kReference.yuy2ToYv12)(src.bytes.data(), src.stride, expected.data(), W, H);
    (uyvy ? k.uyvyToYv12 : k.yuy2ToYv12)(src.bytes.data(), src.stride, actual.data(), W, H);
    ASSERT_TRUE(actual == expected) << (uyvy ? "UYVY " : "YUY2 ") << Where(isa, W, H) << " stride " << src.stride;
  }
}

void CheckScalePlane(Isa isa, Size from, Size to, int padding = 0) {
  const Kernels k = planar::KernelsFor(isa);
  StridedPlane src(from.w, from.h, padding, from.w * 31 + to.w + padding);
  GuardedBuffer expected(PlaneBytes(to.w, to.h), 0xA5);
  GuardedBuffer actual(PlaneBytes(to.w, to.h), 0x5A);
  kReference.scalePlane(src.bytes.data(), src.stride, from.w, from.h, expected.data(), to.w, to.h);
  k.scalePlane(src.bytes.data(), src.stride, from.w, from.h, actual.data(), to.w, to.h);
  ASSERT_TRUE(actual == expected) << Where(isa, from.w, from.h) << " stride " << src.stride << " to " << to.w << "x"
                                  << to.h;
}

void CheckMedian(Isa isa, int w, int h) {
  const Kernels k = planar::KernelsFor(isa);
  GuardedBuffer src(PlaneBytes(w, h));
  FillRandom(src, w * 131 + h);
  GuardedBuffer expected(PlaneBytes(w, h), 0xA5);
  GuardedBuffer actual(PlaneBytes(w, h), 0x5A);
  kReference.median3x3Luma(src.data(), expected.data(), w, h);
  k.median3x3Luma(src.data(), actual.data(), w, h);
  ASSERT_TRUE(actual == expected) << Where(isa, w, h);
}

TEST(PlanarVariants, ConversionsMatchReference) {
  for (Isa isa : Variants()) {
    for (int W = 2; W <= 80; W += 2)
      for (int H : {2, 4, 6})
        for (int padding : kPaddings) CheckConversions(isa, W, H, padding);
    for (Size s : kRealSizes) CheckConversions(isa, s.w, s.h);
    for (Size s : kOddChromaSizes)
      for (int padding : kPaddings) CheckConversions(isa, s.w, s.h, padding);
  }
}

TEST(PlanarVariants, ScalePlaneMatchesReference) {
  for (Isa isa : Variants()) {
    for (int srcW = 2; srcW <= 80; ++srcW)
      for (int dstW = 2; dstW <= 80; ++dstW) CheckScalePlane(isa, {srcW, 3}, {dstW, 5});
    for (int srcW = 1; srcW <= 80; ++srcW)
      for (int dstW : {1, 15, 16, 17, 40, 80})
        for (int padding : kPaddings) CheckScalePlane(isa, {srcW, 4}, {dstW, 3}, padding);
    // The odd chroma widths of decoders' pictures, padded to 4 bytes and otherwise.
    for (int srcW : {321, 427, 683})
      for (int padding : kPaddings) CheckScalePlane(isa, {srcW, 9}, {160, 120}, padding);
    // Steep reductions draw on many source vectors per output block, or on too many to plan.
    for (int srcW : {256, 400, 1000, 4000})
      for (int dstW : {16, 17, 47, 64}) CheckScalePlane(isa, {srcW, 4}, {dstW, 2});
    // Wider than the column plan holds.
    CheckScalePlane(isa, {1920, 2}, {3000, 2});
  }
}

// Halving takes whole registers between a first column and an overlapping last step.
TEST(PlanarVariants, ScalePlaneHalvingMatchesReference) {
  for (Isa isa : Variants()) {
    for (int dstW = 1; dstW <= 300; ++dstW) {
      CheckScalePlane(isa, {2 * dstW, 6}, {dstW, 3});
      CheckScalePlane(isa, {2 * dstW, 3}, {dstW, 5});  // repeated source rows
      for (int padding : {1, 3, 37}) CheckScalePlane(isa, {2 * dstW, 6}, {dstW, 3}, padding);
    }
    // The widest halving whose columns keep the pattern 0, 1, 3, 5, …, and the next ones.
    for (int dstW : {16384, 16385, 16386, 16387}) CheckScalePlane(isa, {2 * dstW, 2}, {dstW, 1});
  }
}

// Each plane in its own buffer, so each ends against a guard page.
void CheckScaleYv12(Isa isa, Size from, Size to, int lumaPadding = 0, int chromaPadding = 0) {
  StridedPlane luma(from.w, from.h, lumaPadding, from.w + to.h);
  StridedPlane v(from.w / 2, from.h / 2, chromaPadding, from.w + to.h + 1);
  StridedPlane u(from.w / 2, from.h / 2, chromaPadding, from.w + to.h + 2);
  const Yv12Source src{{luma.bytes.data(), v.bytes.data(), u.bytes.data()}, {luma.stride, v.stride, u.stride}};
  GuardedBuffer expected(Yv12PictureBytes(to.w, to.h), 0xA5);
  GuardedBuffer actual(Yv12PictureBytes(to.w, to.h), 0x5A);
  planar::ForceIsa(Isa::Reference);
  ScaleYv12(src, from.w, from.h, expected.data(), to.w, to.h);
  planar::ForceIsa(isa);
  ScaleYv12(src, from.w, from.h, actual.data(), to.w, to.h);
  planar::ForceIsa(planar::ActiveIsa());
  ASSERT_TRUE(actual == expected) << Where(isa, from.w, from.h) << " strides " << luma.stride << "/" << v.stride
                                  << " to " << to.w << "x" << to.h;
}

TEST(PlanarVariants, ScaleYv12MatchesReferenceAtRealSizes) {
  for (Isa isa : Variants())
    for (Size from : kRealSizes)
      for (Size to : kRealSizes) CheckScaleYv12(isa, from, to);
}

// As decoders lay them out: each plane's rows padded to 4 bytes (642: 644 and 324), and wider.
TEST(PlanarVariants, ScaleYv12MatchesReferenceWithPaddedRows) {
  auto padTo4 = [](int n) { return (n + 3) / 4 * 4 - n; };
  for (Isa isa : Variants()) {
    for (Size from : kOddChromaSizes) {
      for (Size to : {Size{320, 240}, Size{176, 144}, Size{from.w / 2, from.h / 2}}) {
        CheckScaleYv12(isa, from, to);
        CheckScaleYv12(isa, from, to, padTo4(from.w), padTo4(from.w / 2));
        CheckScaleYv12(isa, from, to, 64, 37);
      }
    }
    for (Size from : kRealSizes) CheckScaleYv12(isa, from, {320, 240}, 3, 1);
  }
}

TEST(PlanarVariants, ScaleYv12HalvingMatchesReference) {
  for (Isa isa : Variants()) {
    for (Size from : kRealSizes) CheckScaleYv12(isa, from, {from.w / 2, from.h / 2});
    for (int w = 2; w <= 160; w += 2) CheckScaleYv12(isa, {2 * w, 8}, {w, 4});
  }
}

TEST(PlanarVariants, MedianMatchesReference) {
  for (Isa isa : Variants()) {
    for (int w = 1; w <= 80; ++w)
      for (int h : {1, 2, 3, 7}) CheckMedian(isa, w, h);
    for (Size s : kRealSizes) CheckMedian(isa, s.w, s.h);
  }
}

}  // namespace
