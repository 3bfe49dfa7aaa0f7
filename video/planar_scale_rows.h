// One scaled row from a column plan, 16 destination columns at a time. Included by each
// instruction-set file, so every copy is compiled for that file's set only (internal linkage).
#pragma once

#include <tmmintrin.h>

#include <type_traits>

#include "planar_scale_plan.h"

namespace mivo::planar {
namespace {

inline __m128i Stride2Block(const uint8_t* p, int phase) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  if (phase != 0) return _mm_packus_epi16(_mm_srli_epi16(v0, 8), _mm_srli_epi16(v1, 8));
  const __m128i even = _mm_set1_epi16(0x00FF);
  return _mm_packus_epi16(_mm_and_si128(v0, even), _mm_and_si128(v1, even));
}

template <int kLoads>
inline __m128i ShuffleBlock(const ColumnPlan& plan, int b, const uint8_t* p) {
  __m128i out = _mm_setzero_si128();
  for (int k = 0; k < kLoads; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.mask[b][k]));
    out = _mm_or_si128(out, _mm_shuffle_epi8(v, m));
  }
  return out;
}

template <int kLoads>
inline void Block16(const ColumnPlan& plan, int b, const uint8_t* srcRow, uint8_t* dstRow) {
  const uint8_t* p = srcRow + plan.base[b];
  const int phase = plan.stride2Phase[b];
  const __m128i out = phase >= 0 ? Stride2Block(p, phase) : ShuffleBlock<kLoads>(plan, b, p);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dstRow + plan.start[b]), out);
}

// Calls f with the plan's number of loads as a compile-time constant.
template <typename F>
void WithLoads(int loads, F f) {
  switch (loads) {
    case 1:
      f(std::integral_constant<int, 1>{});
      break;
    case 2:
      f(std::integral_constant<int, 2>{});
      break;
    case 3:
      f(std::integral_constant<int, 3>{});
      break;
    case 4:
      f(std::integral_constant<int, 4>{});
      break;
    case 5:
      f(std::integral_constant<int, 5>{});
      break;
    case 6:
      f(std::integral_constant<int, 6>{});
      break;
    case 7:
      f(std::integral_constant<int, 7>{});
      break;
    default:
      f(std::integral_constant<int, 8>{});
      break;
  }
}

}  // namespace
}  // namespace mivo::planar
