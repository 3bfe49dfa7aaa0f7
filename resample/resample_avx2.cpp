// Inner product with AVX2 vpmaddwd, sixteen taps per instruction, eight outputs per group.
#include "resample_periodic_x86.h"

#include <immintrin.h>

namespace {

inline __m256i load16(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Eight partial-sum vectors in, their eight totals out, in order.
inline __m256i reduce8(const __m256i* a) {
  auto pair = [](__m256i x, __m256i y) {
    return _mm256_add_epi32(_mm256_unpacklo_epi32(x, y), _mm256_unpackhi_epi32(x, y));
  };
  auto quad = [](__m256i x, __m256i y) {
    return _mm256_add_epi32(_mm256_unpacklo_epi64(x, y), _mm256_unpackhi_epi64(x, y));
  };
  const __m256i lo = quad(pair(a[0], a[1]), pair(a[2], a[3]));
  const __m256i hi = quad(pair(a[4], a[5]), pair(a[6], a[7]));
  return _mm256_add_epi32(_mm256_permute2x128_si256(lo, hi, 0x20), _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Eight outputs rounded and saturated as the reference does.
inline void store8(int16_t* dst, __m256i sums) {
  const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(16384)), 15);
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(rounded, rounded), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(packed));
}

// run_periodic with a whole 256-bit partial sum per output, reduced eight at a time.
template <int Period, typename Rows, typename Dot>
int run_periodic_wide(const OutputPeriod& p, int taps, int phase_bits, const int16_t* src, int src_size, int16_t* dst,
                      int count, ResampleCursor* cursor, const Rows& rows, Dot dot) {
  constexpr int kStep = 8 * Period;
  int64_t offset[kStep];
  for (int k = 0; k < kStep; ++k) offset[k] = p.offset[k % Period] + (k / Period) * p.samples;
  const int64_t last_start = int64_t(src_size) - taps;
  const int64_t moved = p.samples * 8;
  int64_t idx = cursor->pos >> phase_bits;
  int n = 0;
  while (n + kStep <= count && idx + offset[kStep - 1] <= last_start) {
    const int16_t* s = src + idx;
    for (int g = 0; g < Period; ++g) {
      __m256i acc[8];
      for (int j = 0; j < 8; ++j) {
        const int k = g * 8 + j;
        acc[j] = dot(s + offset[k], rows, k % Period);
      }
      store8(dst + n + g * 8, reduce8(acc));
    }
    idx += moved;
    n += kStep;
  }
  cursor->pos += (int64_t(n / Period) * p.samples) << phase_bits;
  return n;
}

template <int Taps, int Period>
struct PeriodRows {
  __m256i v[Period][Taps / 16];
};

template <int Taps, int Period>
int run_period(const OutputPeriod& p, const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst,
               int count, ResampleCursor* cursor) {
  PeriodRows<Taps, Period> rows;
  for (int k = 0; k < Period; ++k)
    for (int i = 0; i < Taps / 16; ++i) rows.v[k][i] = load16(p.row[k] + 16 * i);
  auto dot = [](const int16_t* s, const PeriodRows<Taps, Period>& r, int k) {
    __m256i acc = _mm256_madd_epi16(load16(s), r.v[k][0]);
    for (int i = 1; i < Taps / 16; ++i) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load16(s + 16 * i), r.v[k][i]));
    return acc;
  };
  return run_periodic_wide<Period>(p, Taps, b.phase_bits, src, src_size, dst, count, cursor, rows, dot);
}

// Outputs from the repeating schedule, for tap counts that fill whole vectors; 0 when the
// step has no short period (a running compensation, most non-rational steps).
template <int Taps>
int periodic(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
             ResampleCursor* cursor) {
  if constexpr (Taps == 0 || Taps % 16 != 0) {
    return 0;
  } else {
    const OutputPeriod p = find_period(b, *cursor);
    switch (p.length) {
      case 1:
        return run_period<Taps, 1>(p, b, src, src_size, dst, count, cursor);
      case 2:
        return run_period<Taps, 2>(p, b, src, src_size, dst, count, cursor);
      case 3:
        return run_period<Taps, 3>(p, b, src, src_size, dst, count, cursor);
      case 4:
        return run_period<Taps, 4>(p, b, src, src_size, dst, count, cursor);
      default:
        return 0;
    }
  }
}

template <int Taps>
int kernel(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
           ResampleCursor* cursor) {
  const int taps = Taps ? Taps : b.taps;
  auto dot = [=](const int16_t* s, const int16_t* r) {  // taps, a constant when Taps is one
    if (taps < 8) return short_product(s, r, taps);
    int k = 0;
    __m128i acc;
    if (taps >= 16) {
      __m256i wide = _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)));
      for (k = 16; k + 16 <= taps; k += 16)
        wide = _mm256_add_epi32(wide, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)),
                                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + k))));
      acc = _mm_add_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    } else {
      acc = madd(load8(s), load8(r));
      k = 8;
    }
    if (k + 8 <= taps) {
      acc = _mm_add_epi32(acc, madd(load8(s + k), load8(r + k)));
      k += 8;
    }
    if (k < taps) acc = _mm_add_epi32(acc, tail_product(s, r, taps));
    return acc;
  };
  const int fast = periodic<Taps>(b, src, src_size, dst, count, cursor);
  return fast + run_groups<8>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot);
}

}  // namespace

int resample_kernel_avx2(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor) {
  switch (b.taps) {
    case 16:
      return kernel<16>(b, src, src_size, dst, count, cursor);
    case 18:
      return kernel<18>(b, src, src_size, dst, count, cursor);
    case 23:
      return kernel<23>(b, src, src_size, dst, count, cursor);
    case 24:
      return kernel<24>(b, src, src_size, dst, count, cursor);
    case 32:
      return kernel<32>(b, src, src_size, dst, count, cursor);
    case 45:
      return kernel<45>(b, src, src_size, dst, count, cursor);
    case 48:
      return kernel<48>(b, src, src_size, dst, count, cursor);
    default:
      return kernel<0>(b, src, src_size, dst, count, cursor);
  }
}
