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

// Reference is left out because it is what the others are compared with. On a CPU without any of
// these levels the list is empty and the tests pass without comparing anything.
std::vector<Isa> Variants() {
  std::vector<Isa> isas;
  for (Isa isa : {Isa::Sse2, Isa::Ssse3, Isa::Avx2})
    if (isa <= planar::CpuIsa()) isas.push_back(isa);
  return isas;
}

// The seed is built from the sizes, so a failing size meets the same bytes when it is run again,
// and every level gets the same picture.
void FillRandom(GuardedBuffer& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(rng() >> 24);
}

std::string Where(Isa isa, int w, int h) {
  return std::string(planar::IsaName(isa)) + " " + std::to_string(w) + "x" + std::to_string(h);
}

// The kernel tables are called directly, so the checks built on them do not depend on which level
// is forced at the time.
const Kernels kReference = planar::KernelsFor(Isa::Reference);

void CheckConversions(Isa isa, int W, int H) {
  const Kernels k = planar::KernelsFor(isa);
  GuardedBuffer src(PackedFrameBytes(W, H));
  FillRandom(src, W * 7919 + H);
  for (bool uyvy : {false, true}) {
    GuardedBuffer expected(Yv12PictureBytes(W, H), 0xA5);
    GuardedBuffer actual(Yv12PictureBytes(W, H), 0x5A);
    (uyvy ? kReference.uyvyToYv12 : kReference.yuy2ToYv12)(src.data(), expected.data(), W, H);
    (uyvy ? k.uyvyToYv12 : k.yuy2ToYv12)(src.data(), actual.data(), W, H);
    // The buffers are compared as a whole so that a failure names the level and size rather than
    // printing the bytes. ASSERT leaves only this helper, so the calling loop goes on to the next
    // size.
    ASSERT_TRUE(actual == expected) << (uyvy ? "UYVY " : "YUY2 ") << Where(isa, W, H);
  }
}

// from and to need not be related: rows and columns may be repeated, skipped or both. The sizes
// must be ones PlaneBytes accepts, since it gives 0 for the rest.
void CheckScalePlane(Isa isa, Size from, Size to) {
  const Kernels k = planar::KernelsFor(isa);
  GuardedBuffer src(PlaneBytes(from.w, from.h));
  FillRandom(src, from.w * 31 + to.w);
  GuardedBuffer expected(PlaneBytes(to.w, to.h), 0xA5);
  GuardedBuffer actual(PlaneBytes(to.w, to.h), 0x5A);
  kReference.scalePlane(src.data(), from.w, from.h, expected.data(), to.w, to.h);
  k.scalePlane(src.data(), from.w, from.h, actual.data(), to.w, to.h);
  ASSERT_TRUE(actual == expected) << Where(isa, from.w, from.h) << " to " << to.w << "x" << to.h;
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
    // A packed pixel takes two bytes, so widths up to 80 run to five 32-byte registers, with every
    // even remainder on the way.
    for (int W = 2; W <= 80; W += 2)
      for (int H : {2, 4, 6}) CheckConversions(isa, W, H);
    for (Size s : kRealSizes) CheckConversions(isa, s.w, s.h);
  }
}

TEST(PlanarVariants, ScalePlaneMatchesReference) {
  for (Isa isa : Variants()) {
    // Every pair of widths from 2 to 80 is tried, which covers enlarging, reducing and equal
    // widths. Going from 3 rows to 5 also makes some source rows serve twice.
    for (int srcW = 2; srcW <= 80; ++srcW)
      for (int dstW = 2; dstW <= 80; ++dstW) CheckScalePlane(isa, {srcW, 3}, {dstW, 5});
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
      // The height is halved as well here, while the next call enlarges it with the same column
      // pattern.
      CheckScalePlane(isa, {2 * dstW, 6}, {dstW, 3});
      CheckScalePlane(isa, {2 * dstW, 3}, {dstW, 5});  // repeated source rows
    }
    // The widest halving whose columns keep the pattern 0, 1, 3, 5, …, and the next ones.
    for (int dstW : {16384, 16385, 16386, 16387}) CheckScalePlane(isa, {2 * dstW, 2}, {dstW, 1});
  }
}

// This goes through the public function, which picks its routines by the active level, so the
// level has to be forced before each of the two calls.
void CheckScaleYv12(Isa isa, Size from, Size to) {
  GuardedBuffer src(Yv12PictureBytes(from.w, from.h));
  FillRandom(src, from.w + to.h);
  GuardedBuffer expected(Yv12PictureBytes(to.w, to.h), 0xA5);
  GuardedBuffer actual(Yv12PictureBytes(to.w, to.h), 0x5A);
  planar::ForceIsa(Isa::Reference);
  ScaleYv12(src.data(), from.w, from.h, expected.data(), to.w, to.h);
  planar::ForceIsa(isa);
  ScaleYv12(src.data(), from.w, from.h, actual.data(), to.w, to.h);
  planar::ForceIsa(planar::ActiveIsa());
  ASSERT_TRUE(actual == expected) << Where(isa, from.w, from.h) << " to " << to.w << "x" << to.h;
}

TEST(PlanarVariants, ScaleYv12MatchesReferenceAtRealSizes) {
  for (Isa isa : Variants())
    for (Size from : kRealSizes)
      for (Size to : kRealSizes) CheckScaleYv12(isa, from, to);
}

TEST(PlanarVariants, ScaleYv12HalvingMatchesReference) {
  for (Isa isa : Variants()) {
    // Every halved size is still even, as ScaleYv12 requires: 720 x 576 becomes 360 x 288, for
    // instance.
    for (Size from : kRealSizes) CheckScaleYv12(isa, from, {from.w / 2, from.h / 2});
    // The chroma planes go from w to w / 2 columns, so they pass through odd widths too, down to a
    // single column at w = 2.
    for (int w = 2; w <= 160; w += 2) CheckScaleYv12(isa, {2 * w, 8}, {w, 4});
  }
}

TEST(PlanarVariants, MedianMatchesReference) {
  for (Isa isa : Variants()) {
    // With heights 1 and 2 every row touches an edge and needs clamping; 3 is the first height
    // with an inner row. The widths do the same for columns, around and between whole registers.
    for (int w = 1; w <= 80; ++w)
      for (int h : {1, 2, 3, 7}) CheckMedian(isa, w, h);
    for (Size s : kRealSizes) CheckMedian(isa, s.w, s.h);
  }
}

}  // namespace
