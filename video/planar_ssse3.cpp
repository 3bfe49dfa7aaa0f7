// SSSE3 variant of the scaler: pshufb gathers 16 output bytes from a few source vectors.
#include <tmmintrin.h>

#include "planar_kernels.h"

namespace planar {
namespace {

// Every row samples the same columns, so the shuffle masks are built once per call, on the
// stack: up to kMaxBlocks blocks of 16 output columns, each drawing on kMaxLoads source vectors.
constexpr int kMaxBlocks = 128;
constexpr int kMaxLoads = 8;

struct ColumnPlan {
  int blocks;
  int loads;
  int start[kMaxBlocks];  // first destination column of the block
  int base[kMaxBlocks];   // first source column loaded for it
  alignas(16) uint8_t mask[kMaxBlocks][kMaxLoads][16];
};

// False when the sizes fall outside what the plan can hold.
bool MakePlan(ColumnPlan& plan, int srcW, int dstW, int32_t stepX) {
  if (dstW < 16) return false;
  plan.blocks = (dstW + 15) / 16;
  if (plan.blocks > kMaxBlocks) return false;
  // The last block is moved left to end at dstW, overlapping the one before it.
  int span = 0;
  for (int b = 0; b < plan.blocks; ++b) {
    const int s = b * 16 < dstW - 16 ? b * 16 : dstW - 16;
    plan.start[b] = s;
    const int first = (s * stepX) >> 15;
    const int last = ((s + 15) * stepX) >> 15;
    if (last - first + 1 > span) span = last - first + 1;
  }
  plan.loads = (span + 15) / 16;
  if (plan.loads > kMaxLoads || 16 * plan.loads > srcW) return false;
  // Loads start early enough near the right edge to stay inside the row.
  const int lastBase = srcW - 16 * plan.loads;
  for (int b = 0; b < plan.blocks; ++b) {
    int32_t sx = plan.start[b] * stepX;
    const int first = sx >> 15;
    const int base = first < lastBase ? first : lastBase;
    plan.base[b] = base;
    for (int i = 0; i < 16; ++i, sx += stepX) {
      const int offset = (sx >> 15) - base;
      for (int k = 0; k < plan.loads; ++k) {
        const int inVector = offset - 16 * k;
        plan.mask[b][k][i] = inVector >= 0 && inVector < 16 ? static_cast<uint8_t>(inVector) : 0x80;
      }
    }
  }
  return true;
}

template <int kLoads>
void ScaleRow(const ColumnPlan& plan, const uint8_t* srcRow, uint8_t* dstRow) {
  for (int b = 0; b < plan.blocks; ++b) {
    const uint8_t* p = srcRow + plan.base[b];
    __m128i out = _mm_setzero_si128();
    for (int k = 0; k < kLoads; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.mask[b][k]));
      out = _mm_or_si128(out, _mm_shuffle_epi8(v, m));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dstRow + plan.start[b]), out);
  }
}

using RowFn = void (*)(const ColumnPlan&, const uint8_t*, uint8_t*);

RowFn RowFor(int loads) {
  static const RowFn kRows[kMaxLoads] = {ScaleRow<1>, ScaleRow<2>, ScaleRow<3>, ScaleRow<4>,
                                         ScaleRow<5>, ScaleRow<6>, ScaleRow<7>, ScaleRow<8>};
  return kRows[loads - 1];
}

}  // namespace

void ScalePlaneSsse3(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  const int32_t stepX = ScaleStep(srcW, dstW);
  const int32_t stepY = ScaleStep(srcH, dstH);
  ColumnPlan plan;
  if (!MakePlan(plan, srcW, dstW, stepX)) {
    ScalePlaneSse2(src, srcW, srcH, dst, dstW, dstH);
    return;
  }
  const RowFn row = RowFor(plan.loads);
  int previous = -1;
  for (int y = 0; y < dstH; ++y) {
    const int sy = (y * stepY) >> 15;
    uint8_t* d = dst + y * dstW;
    if (sy == previous)
      for (int x = 0; x < dstW; x += 16) {
        const int s = x < dstW - 16 ? x : dstW - 16;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + s),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(d - dstW + s)));
      }
    else
      row(plan, src + sy * srcW, d);
    previous = sy;
  }
}

}  // namespace planar
