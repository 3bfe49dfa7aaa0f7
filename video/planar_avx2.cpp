// AVX2 variants: the conversions and the median at twice the SSE2 width per step (narrower
// rows go to the SSE2 rows), and the scaler taking every-second-byte runs 32 at a time.
#include <immintrin.h>

#include "planar_kernels.h"
#include "planar_plane_loops.h"
#include "planar_scale_rows.h"

namespace mivo::planar {
namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// packus works per 128-bit lane; the permute puts the four 8-byte quarters back in order.
inline __m256i InOrder(__m256i v) { return _mm256_permute4x64_epi64(v, 0xD8); }

inline __m256i EvenBytes(__m256i lo, __m256i hi) {
  const __m256i mask = _mm256_set1_epi16(0x00FF);
  return InOrder(_mm256_packus_epi16(_mm256_and_si256(lo, mask), _mm256_and_si256(hi, mask)));
}
inline __m256i OddBytes(__m256i lo, __m256i hi) {
  return InOrder(_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
}

// 32 pixel pairs (128 source bytes per row).
template <bool kUyvy>
inline void PairChunk(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* first,
                      uint8_t* second) {
  const __m256i a0 = Load(a), a1 = Load(a + 32), a2 = Load(a + 64), a3 = Load(a + 96);
  const __m256i b0 = Load(b), b1 = Load(b + 32), b2 = Load(b + 64), b3 = Load(b + 96);
  auto luma = [](__m256i lo, __m256i hi) { return kUyvy ? OddBytes(lo, hi) : EvenBytes(lo, hi); };
  auto chroma = [](__m256i lo, __m256i hi) { return kUyvy ? EvenBytes(lo, hi) : OddBytes(lo, hi); };
  Store(lumaA, luma(a0, a1));
  Store(lumaA + 32, luma(a2, a3));
  Store(lumaB, luma(b0, b1));
  Store(lumaB + 32, luma(b2, b3));
  const __m256i uv0 = chroma(_mm256_avg_epu8(a0, b0), _mm256_avg_epu8(a1, b1));
  const __m256i uv1 = chroma(_mm256_avg_epu8(a2, b2), _mm256_avg_epu8(a3, b3));
  Store(second, EvenBytes(uv0, uv1));
  Store(first, OddBytes(uv0, uv1));
}

// Every chunk of the row pair, the last overlapping the one before it; narrower than one chunk:
// the SSE2 row pair.
template <bool kUyvy>
inline int RowPair(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* first, uint8_t* second,
                   int pairs) {
  constexpr int kChunk = 32;
  if (pairs < kChunk) return (kUyvy ? UyvyRowPairSse2 : Yuy2RowPairSse2)(a, b, lumaA, lumaB, first, second, pairs);
  for (int p = 0;; p += kChunk) {
    if (p > pairs - kChunk) p = pairs - kChunk;
    PairChunk<kUyvy>(a + 4 * p, b + 4 * p, lumaA + 2 * p, lumaB + 2 * p, first + p, second + p);
    if (p == pairs - kChunk) break;
  }
  return pairs;
}

inline __m256i Median3(__m256i a, __m256i b, __m256i c) {
  const __m256i lo = _mm256_min_epu8(a, b);
  const __m256i hi = _mm256_max_epu8(a, b);
  return _mm256_max_epu8(lo, _mm256_min_epu8(hi, c));
}

inline __m256i RowMedian(const uint8_t* p) { return Median3(Load(p - 1), Load(p), Load(p + 1)); }

void MedianStrip(const uint8_t* src, uint8_t* dst, int w, int h, int x) {
  __m256i above = RowMedian(src + x);
  __m256i here = above;
  for (int y = 0; y < h; ++y) {
    const __m256i below = y == h - 1 ? here : RowMedian(src + (y + 1) * w + x);
    Store(dst + y * w + x, Median3(above, here, below));
    above = here;
    here = below;
  }
}

// Two neighbouring blocks that both take every second byte, with the same phase, from one
// 64-byte run: one 32-column step.
inline bool Stride2Pair(const ColumnPlan& plan, int b) {
  return b + 1 < plan.blocks && plan.stride2Phase[b] >= 0 && plan.stride2Phase[b + 1] == plan.stride2Phase[b] &&
         plan.base[b + 1] == plan.base[b] + 32 && plan.start[b + 1] == plan.start[b] + 16;
}

// A row as runs of such pairs back to back (halving), each a tight loop, and single blocks.
struct Segment {
  int block;
  int pairs;  // 0: one block through the shuffle
};

int MakeSegments(const ColumnPlan& plan, Segment* segments) {
  int n = 0;
  for (int b = 0; b < plan.blocks;) {
    if (!Stride2Pair(plan, b)) {
      segments[n++] = {b, 0};
      ++b;
      continue;
    }
    int pairs = 1;
    for (int next = b + 2;
         Stride2Pair(plan, next) && plan.stride2Phase[next] == plan.stride2Phase[b] &&
         plan.base[next] == plan.base[b] + 64 * pairs && plan.start[next] == plan.start[b] + 32 * pairs;
         next += 2)
      ++pairs;
    segments[n++] = {b, pairs};
    b += 2 * pairs;
  }
  return n;
}

template <bool kOdd>
void Stride2Run(const uint8_t* p, uint8_t* d, int pairs) {
  for (int i = 0; i < pairs; ++i, p += 64, d += 32)
    Store(d, kOdd ? OddBytes(Load(p), Load(p + 32)) : EvenBytes(Load(p), Load(p + 32)));
}

// Halving, 32 columns a step: from x = 1 the 64 source bytes start at 2x − 2, a multiple of 64
// from the row start, so the loads line up with the row (storing unaligned costs less than
// realigning). Column 0 samples column 0; a ragged tail takes one step overlapping the one
// before it. dstW >= 33.
inline void HalvingRow(const uint8_t* srcRow, uint8_t* dstRow, int dstW) {
  dstRow[0] = srcRow[0];
  int x = 1;
  for (; x + 32 <= dstW; x += 32) Store(dstRow + x, OddBytes(Load(srcRow + 2 * x - 2), Load(srcRow + 2 * x + 30)));
  if (x < dstW) {
    x = dstW - 32;
    Store(dstRow + x, OddBytes(Load(srcRow + 2 * x - 2), Load(srcRow + 2 * x + 30)));
  }
}

// kWidth, when not 0, is dstW known at compile time: the row loops then unroll whole, which at
// these short rows (5 to 10 steps) measured about a fifth faster. Halving makes the source
// exactly twice as wide.
template <int kWidth>
void ScaleHalving(const uint8_t* src, int srcStride, uint8_t* dst, int dstW, int dstH, int32_t stepY) {
  if (kWidth != 0) dstW = kWidth;
  ScaleRows<true>(src, srcStride, 2 * dstW, dst, dstW, dstH, kHalvingStep, stepY, [dstW](const uint8_t* s, uint8_t* d) {
    HalvingRow(s, d, dstW);
    return dstW;
  });
}

}  // namespace

void ScalePlaneAvx2(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  const int32_t stepX = ScaleStep(srcW, dstW);
  const int32_t stepY = ScaleStep(srcH, dstH);
  if (IsHalving(stepX, dstW)) {
    // The video buffer filter's 320 x 240: luma 320 wide, chroma 160.
    if (dstW == 320)
      ScaleHalving<320>(src, srcStride, dst, dstW, dstH, stepY);
    else if (dstW == 160)
      ScaleHalving<160>(src, srcStride, dst, dstW, dstH, stepY);
    else if (dstW >= 33)
      ScaleHalving<0>(src, srcStride, dst, dstW, dstH, stepY);
    else
      ScalePlaneSse2(src, srcStride, srcW, srcH, dst, dstW, dstH);
    return;
  }
  ColumnPlan plan;
  if (!MakeColumnPlan(plan, srcW, dstW, stepX)) {
    ScalePlaneSse2(src, srcStride, srcW, srcH, dst, dstW, dstH);
    return;
  }
  Segment segments[kPlanMaxBlocks];
  const int count = MakeSegments(plan, segments);
  // Without such runs the 128-bit rows are the faster ones.
  if (count == plan.blocks) {
    ScalePlaneSsse3(src, srcStride, srcW, srcH, dst, dstW, dstH);
    return;
  }
  WithLoads(plan.loads, [&](auto loads) {
    constexpr int kLoads = decltype(loads)::value;
    ScaleRows<false>(src, srcStride, srcW, dst, dstW, dstH, stepX, stepY, [&](const uint8_t* srcRow, uint8_t* dstRow) {
      for (int i = 0; i < count; ++i) {
        const Segment& s = segments[i];
        const uint8_t* p = srcRow + plan.base[s.block];
        uint8_t* d = dstRow + plan.start[s.block];
        if (s.pairs == 0)
          Block16<kLoads>(plan, s.block, srcRow, dstRow);
        else if (plan.stride2Phase[s.block])
          Stride2Run<true>(p, d, s.pairs);
        else
          Stride2Run<false>(p, d, s.pairs);
      }
      return dstW;
    });
  });
}

void Yuy2ToYv12Avx2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  ConvertPlanes<Yuy2RowPairRef>(src, srcStride, dst, W, H, [](auto... row) { return RowPair<false>(row...); });
}

void UyvyToYv12Avx2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  ConvertPlanes<UyvyRowPairRef>(src, srcStride, dst, W, H, [](auto... row) { return RowPair<true>(row...); });
}

void Median3x3LumaAvx2(const uint8_t* src, uint8_t* dst, int w, int h) {
  constexpr int kStrip = 32;
  if (w < kStrip + 2) {
    Median3x3LumaSse2(src, dst, w, h);
    return;
  }
  MedianStrips<kStrip>(src, dst, w, h, [=](int x) { MedianStrip(src, dst, w, h, x); });
}

}  // namespace mivo::planar
