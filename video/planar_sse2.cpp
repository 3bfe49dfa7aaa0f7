// SSE2 variants, the floor of every build. Compiled with SSE2 and nothing above it.
#include <emmintrin.h>

#include "planar_kernels.h"
#include "planar_plane_loops.h"

namespace mivo::planar {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i EvenBytes(__m128i lo, __m128i hi) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_packus_epi16(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask));
}
inline __m128i OddBytes(__m128i lo, __m128i hi) {
  return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

// 16 pixel pairs (64 source bytes per row). Luma sits in the even bytes for YUY2 and in the
// odd ones for UYVY; either way the chroma bytes come out as U, V, U, V.
template <bool kUyvy>
inline void PairChunk(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* first,
                      uint8_t* second) {
  const __m128i a0 = Load(a), a1 = Load(a + 16), a2 = Load(a + 32), a3 = Load(a + 48);
  const __m128i b0 = Load(b), b1 = Load(b + 16), b2 = Load(b + 32), b3 = Load(b + 48);
  auto luma = [](__m128i lo, __m128i hi) { return kUyvy ? OddBytes(lo, hi) : EvenBytes(lo, hi); };
  auto chroma = [](__m128i lo, __m128i hi) { return kUyvy ? EvenBytes(lo, hi) : OddBytes(lo, hi); };
  Store(lumaA, luma(a0, a1));
  Store(lumaA + 16, luma(a2, a3));
  Store(lumaB, luma(b0, b1));
  Store(lumaB + 16, luma(b2, b3));
  // pavgb is (a + b + 1) >> 1, the rounding wanted.
  const __m128i uv0 = chroma(_mm_avg_epu8(a0, b0), _mm_avg_epu8(a1, b1));
  const __m128i uv1 = chroma(_mm_avg_epu8(a2, b2), _mm_avg_epu8(a3, b3));
  Store(second, EvenBytes(uv0, uv1));
  Store(first, OddBytes(uv0, uv1));
}

// Every chunk of the row pair; the last overlaps the one before it rather than leaving a ragged
// tail. Narrower than one chunk: nothing (the reference row pair).
template <bool kUyvy>
inline int RowPair(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* first, uint8_t* second,
                   int pairs) {
  constexpr int kChunk = 16;
  if (pairs < kChunk) return 0;
  for (int p = 0;; p += kChunk) {
    if (p > pairs - kChunk) p = pairs - kChunk;
    PairChunk<kUyvy>(a + 4 * p, b + 4 * p, lumaA + 2 * p, lumaB + 2 * p, first + p, second + p);
    if (p == pairs - kChunk) break;
  }
  return pairs;
}

inline __m128i Median3(__m128i a, __m128i b, __m128i c) {
  const __m128i lo = _mm_min_epu8(a, b);
  const __m128i hi = _mm_max_epu8(a, b);
  return _mm_max_epu8(lo, _mm_min_epu8(hi, c));
}

inline __m128i RowMedian(const uint8_t* p) { return Median3(Load(p - 1), Load(p), Load(p + 1)); }

// 16 columns from x, walked top to bottom so each row's horizontal median is computed once.
void MedianStrip(const uint8_t* src, uint8_t* dst, int w, int h, int x) {
  __m128i above = RowMedian(src + x);
  __m128i here = above;
  for (int y = 0; y < h; ++y) {
    const __m128i below = y == h - 1 ? here : RowMedian(src + (y + 1) * w + x);
    Store(dst + y * w + x, Median3(above, here, below));
    above = here;
    here = below;
  }
}

// Halving, 16 columns a step: from x = 1 the 32 source bytes start at 2x − 2, a multiple of 32
// from the row start, so the loads line up with the row. Column 0 samples column 0; a ragged
// tail takes one step overlapping the one before it. dstW >= 17.
inline void HalvingRow(const uint8_t* srcRow, uint8_t* dstRow, int dstW) {
  dstRow[0] = srcRow[0];
  int x = 1;
  for (; x + 16 <= dstW; x += 16) Store(dstRow + x, OddBytes(Load(srcRow + 2 * x - 2), Load(srcRow + 2 * x + 14)));
  if (x < dstW) {
    x = dstW - 16;
    Store(dstRow + x, OddBytes(Load(srcRow + 2 * x - 2), Load(srcRow + 2 * x + 14)));
  }
}

// kWidth, when not 0, is dstW known at compile time, so the short row loops unroll whole.
// Halving makes the source exactly twice as wide. Kept out of line: inlined into ScalePlaneSse2,
// the 320-wide halving measured a fifth slower.
template <int kWidth>
[[gnu::noinline]] void ScaleHalving(const uint8_t* src, int srcStride, uint8_t* dst, int dstW, int dstH,
                                    int32_t stepY) {
  if (kWidth != 0) dstW = kWidth;
  ScaleRows<true>(src, srcStride, 2 * dstW, dst, dstW, dstH, kHalvingStep, stepY, [dstW](const uint8_t* s, uint8_t* d) {
    HalvingRow(s, d, dstW);
    return dstW;
  });
}

}  // namespace

int Yuy2RowPairSse2(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* first, uint8_t* second,
                    int pairs) {
  return RowPair<false>(a, b, lumaA, lumaB, first, second, pairs);
}

int UyvyRowPairSse2(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* first, uint8_t* second,
                    int pairs) {
  return RowPair<true>(a, b, lumaA, lumaB, first, second, pairs);
}

void Yuy2ToYv12Sse2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  ConvertPlanes<Yuy2RowPairRef>(src, srcStride, dst, W, H, [](auto... row) { return RowPair<false>(row...); });
}

void UyvyToYv12Sse2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  ConvertPlanes<UyvyRowPairRef>(src, srcStride, dst, W, H, [](auto... row) { return RowPair<true>(row...); });
}

// No byte shuffle below SSSE3: whole registers when halving, otherwise the reference row.
void ScalePlaneSse2(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  const int32_t stepX = ScaleStep(srcW, dstW);
  const int32_t stepY = ScaleStep(srcH, dstH);
  if (IsHalving(stepX, dstW) && dstW >= 17) {
    // The video buffer filter's 320 x 240: luma 320 wide, chroma 160.
    if (dstW == 320)
      ScaleHalving<320>(src, srcStride, dst, dstW, dstH, stepY);
    else if (dstW == 160)
      ScaleHalving<160>(src, srcStride, dst, dstW, dstH, stepY);
    else
      ScaleHalving<0>(src, srcStride, dst, dstW, dstH, stepY);
    return;
  }
  ScaleRows<false>(src, srcStride, srcW, dst, dstW, dstH, stepX, stepY, [](const uint8_t*, uint8_t*) { return 0; });
}

void Median3x3LumaSse2(const uint8_t* src, uint8_t* dst, int w, int h) {
  constexpr int kStrip = 16;
  if (w < kStrip + 2) {
    MedianColumnsRef(src, dst, w, h, 0, w);
    return;
  }
  MedianStrips<kStrip>(src, dst, w, h, [=](int x) { MedianStrip(src, dst, w, h, x); });
}

}  // namespace mivo::planar
