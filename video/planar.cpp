// The public picture routines: size checks, buffer sizes and the choice of kernels.
#include "planar.h"

#include "planar_kernels.h"

namespace mivo {

namespace {

constexpr int64_t kMaxBytes = INT32_MAX;

bool Even(int v) { return (v & 1) == 0; }

bool EvenPositive(int w, int h) { return w > 0 && h > 0 && Even(w) && Even(h); }

// Widens before multiplying, so two int sides cannot overflow the product that the predicates
// compare with kMaxBytes.
int64_t Area(int w, int h) { return static_cast<int64_t>(w) * h; }

}  // namespace

// Bounding the packed frame at 2 bytes a pixel covers the 4:2:0 result too, which needs only 1.5.
bool PackedToYv12Accepts(int W, int H) { return EvenPositive(W, H) && 2 * Area(W, H) <= kMaxBytes; }

bool ScalePlaneAccepts(int srcW, int srcH, int dstW, int dstH) {
  return srcW > 0 && srcH > 0 && dstW > 0 && dstH > 0 && srcW <= kScaleMaxSourceSide && srcH <= kScaleMaxSourceSide &&
         Area(srcW, srcH) <= kMaxBytes && Area(dstW, dstH) <= kMaxBytes;
}

bool ScaleYv12Accepts(int srcW, int srcH, int dstW, int dstH) {
  // ScalePlaneAccepts has to come before the last two tests: it bounds both areas, which keeps the
  // multiplication by 3 within 64 bits.
  return EvenPositive(srcW, srcH) && EvenPositive(dstW, dstH) && ScalePlaneAccepts(srcW, srcH, dstW, dstH) &&
         Area(srcW, srcH) * 3 / 2 <= kMaxBytes && Area(dstW, dstH) * 3 / 2 <= kMaxBytes;
}

bool Median3x3LumaAccepts(int w, int h) { return w > 0 && h > 0 && Area(w, h) <= kMaxBytes; }

size_t PackedFrameBytes(int W, int H) { return PackedToYv12Accepts(W, H) ? static_cast<size_t>(2 * Area(W, H)) : 0; }

size_t Yv12PictureBytes(int W, int H) {
  // The area first: three times the area of two huge sides overflows 64 bits.
  const bool fits = EvenPositive(W, H) && Area(W, H) <= kMaxBytes && Area(W, H) * 3 / 2 <= kMaxBytes;
  return fits ? static_cast<size_t>(Area(W, H) * 3 / 2) : 0;
}

size_t PlaneBytes(int w, int h) { return Median3x3LumaAccepts(w, h) ? static_cast<size_t>(Area(w, h)) : 0; }

bool SourceStrideAccepts(int stride, int rowBytes, int rows) {
  // The last row counts only its own bytes, so a buffer may end without the final gap. Stride 644,
  // 642 bytes and 480 rows need 644 * 479 + 642 = 309118.
  return rowBytes > 0 && rows > 0 && stride >= rowBytes &&
         static_cast<int64_t>(stride) * (rows - 1) + rowBytes <= kMaxBytes;
}

Yv12Source PackedYv12(const uint8_t* picture, int W, int H) {
  // A quarter of the luma is one chroma plane, exact only for even W and H, which this function
  // does not check. For 320 x 240, q is 19200 and the planes start at 0, 76800 and 96000.
  const ptrdiff_t q = static_cast<ptrdiff_t>(W) * H / 4;
  return Yv12Source{{picture, picture + 4 * q, picture + 5 * q}, {W, W / 2, W / 2}};
}

namespace planar {
namespace {

// Each level's kernels, made once; the family's level picks one (never above CpuIsa()).
struct KernelTable {
  Kernels at[kIsaLevels];
  KernelTable() {
    // Levels above the CPU's get the CPU's own kernels, so every index holds code this machine can
    // run.
    for (int i = 0; i < kIsaLevels; ++i)
      at[i] = KernelsFor(static_cast<Isa>(i) < CpuIsa() ? static_cast<Isa>(i) : CpuIsa());
  }
};

const Kernels& Active() {
  // Built by the first call and kept; the level that indexes it is looked up again on each call.
  static const KernelTable table;
  return table.at[static_cast<int>(VideoIsaFamily().Active())];
}

}  // namespace

Isa CpuIsa() { return VideoIsaFamily().Best(); }

Isa ActiveIsa() { return VideoIsaFamily().Chosen(); }

// Starts from the reference kernels and overwrites them level by level, so a level without its own
// version inherits the one below: Ssse3 replaces only the scaler and keeps the SSE2 conversions
// and median. It does not compare isa with the CPU; KernelTable does that before calling.
Kernels KernelsFor(Isa isa) {
  Kernels k{Yuy2ToYv12Ref, UyvyToYv12Ref, ScalePlaneRef, Median3x3LumaRef};
#if defined(MIVO_VIDEO_X86)
  if (isa >= Isa::Sse2) k = {Yuy2ToYv12Sse2, UyvyToYv12Sse2, ScalePlaneSse2, Median3x3LumaSse2};
  if (isa >= Isa::Ssse3) k.scalePlane = ScalePlaneSsse3;
  if (isa >= Isa::Avx2) {
    k.yuy2ToYv12 = Yuy2ToYv12Avx2;
    k.uyvyToYv12 = UyvyToYv12Avx2;
    k.scalePlane = ScalePlaneAvx2;
    k.median3x3Luma = Median3x3LumaAvx2;
  }
#else
  (void)isa;
#endif
  return k;
}

// A request above the CPU's level is lowered to that level.
void ForceIsa(Isa isa) { VideoIsaFamily().Force(isa < CpuIsa() ? isa : CpuIsa()); }

}  // namespace planar

void Yuy2ToYv12(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  if (PackedToYv12Accepts(W, H) && SourceStrideAccepts(srcStride, 2 * W, H))
    planar::Active().yuy2ToYv12(src, srcStride, dst, W, H);
}

void UyvyToYv12(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  if (PackedToYv12Accepts(W, H) && SourceStrideAccepts(srcStride, 2 * W, H))
    planar::Active().uyvyToYv12(src, srcStride, dst, W, H);
}

void ScalePlane(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  if (ScalePlaneAccepts(srcW, srcH, dstW, dstH) && SourceStrideAccepts(srcStride, srcW, srcH))
    planar::Active().scalePlane(src, srcStride, srcW, srcH, dst, dstW, dstH);
}

void ScaleYv12(const Yv12Source& src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  if (!ScaleYv12Accepts(srcW, srcH, dstW, dstH)) return;
  // All three strides are checked before the first plane is scaled, so a bad chroma stride cannot
  // leave a frame with only its luma written.
  if (!SourceStrideAccepts(src.stride[0], srcW, srcH) || !SourceStrideAccepts(src.stride[1], srcW / 2, srcH / 2) ||
      !SourceStrideAccepts(src.stride[2], srcW / 2, srcH / 2))
    return;
  // Fetched once, so the three planes of a picture go through the same kernel.
  const planar::ScalePlaneFn scale = planar::Active().scalePlane;
  const int qd = dstW * dstH / 4;
  scale(src.plane[0], src.stride[0], srcW, srcH, dst, dstW, dstH);
  // From here the sizes are those of chroma. The halving is exact as all four are even, though the
  // result may be odd: 642 gives 321.
  srcW >>= 1;
  srcH >>= 1;
  dstW >>= 1;
  dstH >>= 1;
  scale(src.plane[1], src.stride[1], srcW, srcH, dst + 4 * qd, dstW, dstH);
  scale(src.plane[2], src.stride[2], srcW, srcH, dst + 5 * qd, dstW, dstH);
}

void Median3x3Luma(const uint8_t* src, uint8_t* dst, int w, int h) {
  if (Median3x3LumaAccepts(w, h)) planar::Active().median3x3Luma(src, dst, w, h);
}

}  // namespace mivo
