// The picture routines at random sizes and source strides, the refused ones included. A refused
// size or stride gets buffers that fault on any access; an accepted one gets buffers of exactly
// the size the routine needs (source rows padded by the stride), ending against an inaccessible
// page, and every variant the CPU offers must write the reference's bytes, all of them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_signal.h"
#include "guarded_buffer.h"
#include "planar.h"
#include "planar_kernels.h"

namespace mivo_test {
namespace {

using mivo::planar::Isa;
using mivo::planar::Kernels;

// Source and destination bytes together; larger pictures are left to the unit tests.
constexpr int64_t kByteBudget = 1 << 16;
constexpr int64_t kMaxBytes = INT32_MAX;

enum class Routine { Yuy2, Uyvy, ScalePlane, ScaleYv12, Median, kCount };

bool EvenPositive(int w, int h) { return w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0; }
// Saturated far above any accepted size, so that the byte products below cannot overflow.
int64_t Area(int w, int h) { return std::min(int64_t{w} * h, int64_t{1} << 40); }

// Source rows padded beyond their bytes (a stride shorter than the row when negative).
struct Padding {
  int luma, chroma;
};

// Bytes of rows rows of rowBytes, stride bytes apart; false when the routines refuse the stride.
bool StridedBytes(int64_t rowBytes, int64_t rows, int padding, int64_t* bytes) {
  *bytes = 0;
  if (padding < 0) return false;
  *bytes = (rowBytes + padding) * (rows - 1) + rowBytes;
  return *bytes <= kMaxBytes;
}

// Saturated to 32 bits: a side of any int gives a stride the routines refuse, never an overflow.
int Stride(int64_t rowBytes, int padding) {
  return static_cast<int>(std::clamp<int64_t>(rowBytes + padding, INT32_MIN, INT32_MAX));
}
int RowBytes(int64_t v) { return Stride(v, 0); }

// The documented acceptance of each routine, and the bytes of its source and destination.
bool Accepts(Routine r, int sw, int sh, int dw, int dh, Padding pad, int64_t* src, int64_t* dst) {
  *src = *dst = 0;
  if (sw <= 0 || sh <= 0 || ((r == Routine::ScalePlane || r == Routine::ScaleYv12) && (dw <= 0 || dh <= 0)))
    return false;
  switch (r) {
    case Routine::Yuy2:
    case Routine::Uyvy:
      *src = 2 * Area(sw, sh);
      *dst = Area(sw, sh) * 3 / 2;
      return EvenPositive(sw, sh) && *src <= kMaxBytes && StridedBytes(2 * int64_t{sw}, sh, pad.luma, src);
    case Routine::ScalePlane:
    case Routine::ScaleYv12: {
      const bool yv12 = r == Routine::ScaleYv12;
      *src = yv12 ? Area(sw, sh) * 3 / 2 : Area(sw, sh);
      *dst = yv12 ? Area(dw, dh) * 3 / 2 : Area(dw, dh);
      const bool plane = sw > 0 && sh > 0 && dw > 0 && dh > 0 && sw <= mivo::kScaleMaxSourceSide &&
                         sh <= mivo::kScaleMaxSourceSide && *src <= kMaxBytes && *dst <= kMaxBytes;
      if (!plane || (yv12 && !(EvenPositive(sw, sh) && EvenPositive(dw, dh)))) return false;
      if (!yv12) return StridedBytes(sw, sh, pad.luma, src);
      // Luma, then V, then U, each plane's rows at its own stride; the source ends with U.
      int64_t luma = 0, chroma = 0;
      if (!StridedBytes(sw, sh, pad.luma, &luma) || !StridedBytes(sw / 2, sh / 2, pad.chroma, &chroma)) return false;
      *src = (int64_t{sw} + pad.luma) * sh + (int64_t{sw} / 2 + pad.chroma) * (sh / 2) + chroma;
      return true;
    }
    default:
      *src = *dst = Area(sw, sh);
      return sw > 0 && sh > 0 && *src <= kMaxBytes;
  }
}

bool PublicAccepts(Routine r, int sw, int sh, int dw, int dh, Padding pad) {
  switch (r) {
    case Routine::Yuy2:
    case Routine::Uyvy:
      return mivo::PackedToYv12Accepts(sw, sh) &&
             mivo::SourceStrideAccepts(Stride(2 * int64_t{sw}, pad.luma), RowBytes(2 * int64_t{sw}), sh);
    case Routine::ScalePlane:
      return mivo::ScalePlaneAccepts(sw, sh, dw, dh) && mivo::SourceStrideAccepts(Stride(sw, pad.luma), sw, sh);
    case Routine::ScaleYv12:
      return mivo::ScaleYv12Accepts(sw, sh, dw, dh) && mivo::SourceStrideAccepts(Stride(sw, pad.luma), sw, sh) &&
             mivo::SourceStrideAccepts(Stride(sw / 2, pad.chroma), sw / 2, sh / 2);
    default:
      return mivo::Median3x3LumaAccepts(sw, sh);
  }
}

void CheckByteCounts(int w, int h) {
  const bool even = EvenPositive(w, h);
  const int64_t area = Area(w, h);
  const bool fits = w > 0 && h > 0 && area <= kMaxBytes;
  const int64_t packed = fits && even && 2 * area <= kMaxBytes ? 2 * area : 0;
  const int64_t yv12 = fits && even && area * 3 / 2 <= kMaxBytes ? area * 3 / 2 : 0;
  const int64_t plane = w > 0 && h > 0 && area <= kMaxBytes ? area : 0;
  FUZZ_CHECK(static_cast<int64_t>(mivo::PackedFrameBytes(w, h)) == packed, "PackedFrameBytes(%d, %d)", w, h);
  FUZZ_CHECK(static_cast<int64_t>(mivo::Yv12PictureBytes(w, h)) == yv12, "Yv12PictureBytes(%d, %d)", w, h);
  FUZZ_CHECK(static_cast<int64_t>(mivo::PlaneBytes(w, h)) == plane, "PlaneBytes(%d, %d)", w, h);
}

// The planes of a ScaleYv12 source laid out as Accepts counts them; all at src when refused
// (an inaccessible page), so no pointer arithmetic leaves it.
mivo::Yv12Source Planes(const uint8_t* src, int sw, int sh, Padding pad, bool accepted) {
  const int lumaStride = Stride(sw, pad.luma), chromaStride = Stride(sw / 2, pad.chroma);
  if (!accepted) return mivo::Yv12Source{{src, src, src}, {lumaStride, chromaStride, chromaStride}};
  const uint8_t* v = src + static_cast<ptrdiff_t>(lumaStride) * sh;
  const uint8_t* u = v + static_cast<ptrdiff_t>(chromaStride) * (sh / 2);
  return mivo::Yv12Source{{src, v, u}, {lumaStride, chromaStride, chromaStride}};
}

// The public entry, dispatching to the active variant.
void CallPublic(Routine r, const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh, Padding pad,
                bool accepted) {
  switch (r) {
    case Routine::Yuy2:
      return mivo::Yuy2ToYv12(src, Stride(2 * int64_t{sw}, pad.luma), dst, sw, sh);
    case Routine::Uyvy:
      return mivo::UyvyToYv12(src, Stride(2 * int64_t{sw}, pad.luma), dst, sw, sh);
    case Routine::ScalePlane:
      return mivo::ScalePlane(src, Stride(sw, pad.luma), sw, sh, dst, dw, dh);
    case Routine::ScaleYv12:
      return mivo::ScaleYv12(Planes(src, sw, sh, pad, accepted), sw, sh, dst, dw, dh);
    default:
      return mivo::Median3x3Luma(src, dst, sw, sh);
  }
}

// One variant's kernel; ScaleYv12 has none of its own and runs through the public entry with
// the variant forced.
void CallVariant(Isa isa, Routine r, const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh, Padding pad) {
  const Kernels k = mivo::planar::KernelsFor(isa);
  switch (r) {
    case Routine::Yuy2:
      return k.yuy2ToYv12(src, Stride(2 * int64_t{sw}, pad.luma), dst, sw, sh);
    case Routine::Uyvy:
      return k.uyvyToYv12(src, Stride(2 * int64_t{sw}, pad.luma), dst, sw, sh);
    case Routine::ScalePlane:
      return k.scalePlane(src, Stride(sw, pad.luma), sw, sh, dst, dw, dh);
    case Routine::ScaleYv12:
      mivo::planar::ForceIsa(isa);
      mivo::ScaleYv12(Planes(src, sw, sh, pad, true), sw, sh, dst, dw, dh);
      mivo::planar::ForceIsa(mivo::planar::ActiveIsa());
      return;
    default:
      return k.median3x3Luma(src, dst, sw, sh);
  }
}

int ConsumeSide(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0)
    return in.PickValueInArray({16384, 16385, 16386, 32768, 65536, 65537, 65538, 65539, 65540, 46341, 46342});
  return ConsumeMostlyIn(in, 1, in.ConsumeBool() ? 16 : 96);
}

// Mostly none or a few bytes (decoders pad rows to 4), sometimes a long one or one too short.
int ConsumePadding(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.ConsumeIntegralInRange(-3, -1);
    case 1:
      return in.ConsumeIntegralInRange(4, 80);
    default:
      return in.ConsumeIntegralInRange(0, 3);
  }
}

}  // namespace
}  // namespace mivo_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  const auto r = static_cast<Routine>(in.ConsumeIntegralInRange(0, static_cast<int>(Routine::kCount) - 1));
  const int sw = ConsumeSide(in), sh = ConsumeSide(in), dw = ConsumeSide(in), dh = ConsumeSide(in);
  // The median reads our own buffers only: no stride.
  const Padding pad = r == Routine::Median ? Padding{0, 0} : Padding{ConsumePadding(in), ConsumePadding(in)};
  const uint32_t seed = in.ConsumeIntegral<uint32_t>();
  CheckByteCounts(sw, sh);

  int64_t src_bytes = 0, dst_bytes = 0;
  const bool accepted = Accepts(r, sw, sh, dw, dh, pad, &src_bytes, &dst_bytes);
  FUZZ_CHECK(PublicAccepts(r, sw, sh, dw, dh, pad) == accepted,
             "routine %d at %dx%d (padding %d, %d) -> %dx%d: predicate says %d", static_cast<int>(r), sw, sh, pad.luma,
             pad.chroma, dw, dh, !accepted);
  if (!accepted) {
    CallPublic(r, InaccessiblePage(), InaccessiblePage(), sw, sh, dw, dh, pad, false);
    return 0;
  }
  if (src_bytes + dst_bytes > kByteBudget) return 0;

  GuardedBuffer src(static_cast<size_t>(src_bytes));
  FuzzRandom rng(seed);
  // Runs of equal bytes as well as noise, so medians and averages meet ties.
  const uint32_t runs = seed & 3;
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = static_cast<uint8_t>(runs && (i >> runs) % 2 ? seed >> 8 : rng.Next());

  GuardedBuffer expected(static_cast<size_t>(dst_bytes), 0xA5);
  CallVariant(Isa::Reference, r, src.data(), expected.data(), sw, sh, dw, dh, pad);
  for (Isa isa : {Isa::Sse2, Isa::Ssse3, Isa::Avx2}) {
    if (isa > mivo::planar::CpuIsa()) break;
    GuardedBuffer actual(static_cast<size_t>(dst_bytes), 0x5A);
    CallVariant(isa, r, src.data(), actual.data(), sw, sh, dw, dh, pad);
    FUZZ_CHECK(actual == expected, "%s, routine %d at %dx%d (padding %d, %d) -> %dx%d differs from the reference",
               mivo::planar::IsaName(isa), static_cast<int>(r), sw, sh, pad.luma, pad.chroma, dw, dh);
  }
  GuardedBuffer dispatched(static_cast<size_t>(dst_bytes), 0x3C);
  CallPublic(r, src.data(), dispatched.data(), sw, sh, dw, dh, pad, true);
  FUZZ_CHECK(dispatched == expected, "the public routine %d differs from the reference", static_cast<int>(r));
  return 0;
}
