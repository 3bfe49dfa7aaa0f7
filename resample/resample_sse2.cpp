// Inner product with SSE2 pmaddwd, eight taps per instruction, four outputs per reduction.
#include "resample_x86.h"

namespace {

template <int Taps>
int kernel(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
           ResampleCursor* cursor)
{
  const int taps = Taps ? Taps : b.taps;
  auto dot = [taps](const int16_t* s, const int16_t* r) {
    if (taps < 8)
      return short_product(s, r, taps);
    __m128i acc = madd(load8(s), load8(r));
    int k = 8;
    for (; k + 8 <= taps; k += 8)
      acc = _mm_add_epi32(acc, madd(load8(s + k), load8(r + k)));
    if (k < taps)
      acc = _mm_add_epi32(acc, tail_product(s, r, taps));
    return acc;
  };
  return run_groups<4>(b, taps, src, src_size, dst, count, cursor, dot);
}

}  // namespace

int resample_kernel_sse2(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor)
{
  // The tap counts the channel layer's common rate pairs give, unrolled; any other at run time.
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
