// Inner product with AVX2 vpmaddwd, sixteen taps per instruction, eight outputs per group.
#include "resample_x86.h"

#include <immintrin.h>

namespace {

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
  return run_groups<8>(b, taps, src, src_size, dst, count, cursor, dot);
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
