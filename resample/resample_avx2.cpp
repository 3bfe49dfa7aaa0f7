// Inner product with AVX2 vpmaddwd, sixteen taps per instruction, eight outputs per group.
#include "resample_periodic_x86.h"

#include <immintrin.h>

namespace {

inline __m256i load16(const int16_t* p)
{
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <int Taps, int Period>
struct PeriodRows {
  __m256i v[Period][Taps / 16];
};

template <int Taps, int Period>
int run_period(const OutputPeriod& p, const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst,
               int count, ResampleCursor* cursor)
{
  PeriodRows<Taps, Period> rows;
  for (int k = 0; k < Period; ++k)
    for (int i = 0; i < Taps / 16; ++i)
      rows.v[k][i] = load16(p.row[k] + 16 * i);
  auto dot = [](const int16_t* s, const PeriodRows<Taps, Period>& r, int k) {
    __m256i acc = _mm256_madd_epi16(load16(s), r.v[k][0]);
    for (int i = 1; i < Taps / 16; ++i)
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load16(s + 16 * i), r.v[k][i]));
    return _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  };
  return run_periodic<8, Period>(p, Taps, b.phase_bits, src, src_size, dst, count, cursor, rows, dot);
}

// Outputs from the repeating schedule, for tap counts that fill whole vectors; 0 when the
// step has no short period (a running compensation, most non-rational steps).
template <int Taps>
int periodic(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
             ResampleCursor* cursor)
{
  if constexpr (Taps == 0 || Taps % 16 != 0) {
    return 0;
  } else {
    const OutputPeriod p = find_period(b, *cursor);
    switch (p.length) {
    case 1: return run_period<Taps, 1>(p, b, src, src_size, dst, count, cursor);
    case 2: return run_period<Taps, 2>(p, b, src, src_size, dst, count, cursor);
    case 3: return run_period<Taps, 3>(p, b, src, src_size, dst, count, cursor);
    case 4: return run_period<Taps, 4>(p, b, src, src_size, dst, count, cursor);
    default: return 0;
    }
  }
}

template <int Taps>
int kernel(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
           ResampleCursor* cursor)
{
  const int taps = Taps ? Taps : b.taps;
  auto dot = [taps](const int16_t* s, const int16_t* r) {
    if (taps < 8)
      return short_product(s, r, taps);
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
    if (k < taps)
      acc = _mm_add_epi32(acc, tail_product(s, r, taps));
    return acc;
  };
  const int fast = periodic<Taps>(b, src, src_size, dst, count, cursor);
  return fast + run_groups<8>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot);
}

}  // namespace

int resample_kernel_avx2(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor)
{
  switch (b.taps) {
  case 16: return kernel<16>(b, src, src_size, dst, count, cursor);
  case 18: return kernel<18>(b, src, src_size, dst, count, cursor);
  case 23: return kernel<23>(b, src, src_size, dst, count, cursor);
  case 24: return kernel<24>(b, src, src_size, dst, count, cursor);
  case 32: return kernel<32>(b, src, src_size, dst, count, cursor);
  case 45: return kernel<45>(b, src, src_size, dst, count, cursor);
  case 48: return kernel<48>(b, src, src_size, dst, count, cursor);
  default: return kernel<0>(b, src, src_size, dst, count, cursor);
  }
}
