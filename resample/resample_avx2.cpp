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
inline __m128i round8(__m256i sums) {
  const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(16384)), 15);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(rounded, rounded), 0x08));
}

inline void store8(int16_t* dst, __m256i sums) { _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), round8(sums)); }

// Eight outputs into one lane of eight stereo frames (dst is that lane's first sample); the
// other lane's samples are written back as they were.
inline void store8_lane(int16_t* dst, int lane, __m256i sums) {
  const __m128i v = round8(sums);
  __m128i* frames = reinterpret_cast<__m128i*>(dst - lane);
  const __m128i low = _mm_unpacklo_epi16(v, v);
  const __m128i high = _mm_unpackhi_epi16(v, v);
  const __m128i was_low = _mm_loadu_si128(frames);
  const __m128i was_high = _mm_loadu_si128(frames + 1);
  if (lane == 0) {
    _mm_storeu_si128(frames, _mm_blend_epi16(was_low, low, 0x55));
    _mm_storeu_si128(frames + 1, _mm_blend_epi16(was_high, high, 0x55));
  } else {
    _mm_storeu_si128(frames, _mm_blend_epi16(was_low, low, 0xAA));
    _mm_storeu_si128(frames + 1, _mm_blend_epi16(was_high, high, 0xAA));
  }
}

// run_periodic with a whole 256-bit partial sum per output, reduced eight at a time; store(n,
// sums) writes outputs n to n + 7.
template <int Period, typename Rows, typename Dot, typename Store>
int run_periodic_wide(const OutputPeriod& p, int taps, int phase_bits, const int16_t* src, int src_size, int count,
                      ResampleCursor* cursor, const Rows& rows, Dot dot, Store store) {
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
      store(n + g * 8, reduce8(acc));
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
               int lane, int count, ResampleCursor* cursor) {
  PeriodRows<Taps, Period> rows;
  for (int k = 0; k < Period; ++k)
    for (int i = 0; i < Taps / 16; ++i) rows.v[k][i] = load16(p.row[k] + 16 * i);
  auto dot = [](const int16_t* s, const PeriodRows<Taps, Period>& r, int k) {
    __m256i acc = _mm256_madd_epi16(load16(s), r.v[k][0]);
    for (int i = 1; i < Taps / 16; ++i) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load16(s + 16 * i), r.v[k][i]));
    return acc;
  };
  // The store chosen outside the loop: a test on the lane inside it halved the loop's speed.
  if (lane < 0)
    return run_periodic_wide<Period>(p, Taps, b.phase_bits, src, src_size, count, cursor, rows, dot,
                                     [dst](int n, __m256i sums) { store8(dst + n, sums); });
  return run_periodic_wide<Period>(p, Taps, b.phase_bits, src, src_size, count, cursor, rows, dot,
                                   [dst, lane](int n, __m256i sums) { store8_lane(dst + 2 * n, lane, sums); });
}

// Outputs from the repeating schedule, for tap counts that fill whole vectors; 0 when the
// step has no short period (a running compensation, most non-rational steps).
template <int Taps>
int periodic(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int lane, int count,
             ResampleCursor* cursor) {
  if constexpr (Taps == 0 || Taps % 16 != 0) {
    return 0;
  } else {
    const OutputPeriod p = find_period(b, *cursor);
    switch (p.length) {
      case 1:
        return run_period<Taps, 1>(p, b, src, src_size, dst, lane, count, cursor);
      case 2:
        return run_period<Taps, 2>(p, b, src, src_size, dst, lane, count, cursor);
      case 3:
        return run_period<Taps, 3>(p, b, src, src_size, dst, lane, count, cursor);
      case 4:
        return run_period<Taps, 4>(p, b, src, src_size, dst, lane, count, cursor);
      default:
        return 0;
    }
  }
}

// The last 9 to 15 products of a row of 16 taps or more: 16 samples ending at the window's
// end, the lanes already counted masked off.
alignas(32) constexpr int16_t kTailMask16[32] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The last 1 to 8 taps of a window and of its row, in the narrowest piece that holds them: an
// unaligned load costs double when it crosses a cache line, which a narrow one does less often.
// The pieces end at the window's end; the source lanes already counted are masked off.
inline __m128i tail_src(const int16_t* s, int taps, int rest) {
  if (rest <= 2) {
    int32_t v;
    std::memcpy(&v, s + taps - 2, 4);
    return _mm_cvtsi32_si128(rest == 1 ? v & int32_t(0xFFFF0000u) : v);
  }
  if (rest <= 4)
    return _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + taps - 4)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kTailMask + 4 + rest)));
  return _mm_and_si128(load8(s + taps - 8), load8(kTailMask + rest));
}

inline __m128i tail_row(const int16_t* r, int taps, int rest) {
  if (rest <= 2) {
    int32_t v;
    std::memcpy(&v, r + taps - 2, 4);
    return _mm_cvtsi32_si128(v);
  }
  if (rest <= 4) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + taps - 4));
  return load8(r + taps - 8);
}

inline uint32_t hsum8(__m256i a) {
  return hsum(_mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
}

// The eight outputs' window and row offsets of a group, in one pass of vector arithmetic.
struct GroupOffsets8 {
  __m128i shift;
  __m256i mask, row_len;
  void operator()(const GroupSchedule<8>& g, const ResampleCursor& c, GroupOffsets<8>* o) const {
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.q));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.r));
    const __m256i frac = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(c.frac)), r);
    const __m256i carry = _mm256_cmpgt_epi32(frac, _mm256_set1_epi32(c.step_divisor - 1));
    const __m256i phase = _mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(c.pos)), mask);
    const __m256i local = _mm256_sub_epi32(_mm256_add_epi32(phase, q), carry);
    _mm256_store_si256(reinterpret_cast<__m256i*>(o->src), _mm256_srl_epi32(local, shift));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o->row), _mm256_mullo_epi32(_mm256_and_si256(local, mask), row_len));
    reload_from_memory(o);
  }
};

template <int Taps>
int kernel(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count, ResampleCursor* cursor,
           const ResampleSecond* pair) {
  const int taps = Taps ? Taps : b.taps;
  // One output's products as a 256-bit partial sum: reducing eight of them at once costs less
  // than folding each to 128 bits first.
  auto dot = [=](const int16_t* s, const int16_t* r) {  // taps, a constant when Taps is one
    if (taps < 8) return _mm256_zextsi128_si256(short_product(s, r, taps));
    if (taps < 16) {
      __m128i acc = madd(load8(s), load8(r));
      if (taps > 8) acc = _mm_add_epi32(acc, tail_product(s, r, taps));
      return _mm256_zextsi128_si256(acc);
    }
    __m256i acc = _mm256_madd_epi16(load16(s), load16(r));
    int k = 16;
    for (; k + 16 <= taps; k += 16) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load16(s + k), load16(r + k)));
    // The rest in the narrowest piece that holds it: an unaligned load costs double when it
    // crosses a cache line, which a 16-byte load does half as often as a 32-byte one.
    const int rest = taps - k;
    if (rest > 8) {
      const __m256i mask = load16(kTailMask16 + rest);
      acc = _mm256_add_epi32(acc,
                             _mm256_madd_epi16(_mm256_and_si256(load16(s + taps - 16), mask), load16(r + taps - 16)));
    } else if (rest > 0) {
      acc = _mm256_add_epi32(acc, _mm256_zextsi128_si256(madd(tail_src(s, taps, rest), tail_row(r, taps, rest))));
    }
    return acc;
  };
  // Both channels' products with each piece of the row loaded once.
  auto dot2 = [=](const int16_t* s0, const int16_t* s1, const int16_t* r, __m256i* out) {
    if (taps < 16) {
      out[0] = dot(s0, r);
      out[1] = dot(s1, r);
      return;
    }
    __m256i row = load16(r);
    __m256i a0 = _mm256_madd_epi16(load16(s0), row);
    __m256i a1 = _mm256_madd_epi16(load16(s1), row);
    int k = 16;
    for (; k + 16 <= taps; k += 16) {
      row = load16(r + k);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(load16(s0 + k), row));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(load16(s1 + k), row));
    }
    const int rest = taps - k;
    if (rest > 8) {
      const __m256i mask = load16(kTailMask16 + rest);
      row = load16(r + taps - 16);
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_and_si256(load16(s0 + taps - 16), mask), row));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_and_si256(load16(s1 + taps - 16), mask), row));
    } else if (rest > 4) {
      // The lanes already counted masked off in the row, once for both channels.
      const __m128i tail = _mm_and_si128(load8(r + taps - 8), load8(kTailMask + rest));
      a0 = _mm256_add_epi32(a0, _mm256_zextsi128_si256(madd(load8(s0 + taps - 8), tail)));
      a1 = _mm256_add_epi32(a1, _mm256_zextsi128_si256(madd(load8(s1 + taps - 8), tail)));
    } else if (rest > 0) {
      const __m128i tail = tail_row(r, taps, rest);
      a0 = _mm256_add_epi32(a0, _mm256_zextsi128_si256(madd(tail_src(s0, taps, rest), tail)));
      a1 = _mm256_add_epi32(a1, _mm256_zextsi128_si256(madd(tail_src(s1, taps, rest), tail)));
    }
    out[0] = a0;
    out[1] = a1;
  };
  auto store = [](int16_t* out, const __m256i* acc) { store8(out, reduce8(acc)); };
  const GroupOffsets8 offsets{_mm_cvtsi32_si128(b.phase_bits), _mm256_set1_epi32((1 << b.phase_bits) - 1),
                              _mm256_set1_epi32(taps)};
  if (!pair) {
    const int fast = periodic<Taps>(b, src, src_size, dst, -1, count, cursor);
    return fast + run_general<8, __m256i>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot, store, hsum8,
                                          offsets);
  }
  // Two channels: four outputs of each a group, the eight sums reduced together; packed holds
  // the first channel's four outputs, then the second's.
  auto pack2 = [](const __m256i* acc0, const __m256i* acc1) {
    const __m256i all[8] = {acc0[0], acc0[1], acc0[2], acc0[3], acc1[0], acc1[1], acc1[2], acc1[3]};
    const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(reduce8(all), _mm256_set1_epi32(16384)), 15);
    return _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
  };
  ResampleCursor second = *cursor;
  const int stride = pair->frames ? 2 : 1;
  const int fast = periodic<Taps>(b, src, src_size, dst, pair->frames ? 1 : -1, count, cursor);
  periodic<Taps>(b, pair->src, src_size, pair->dst, pair->frames ? 0 : -1, fast, &second);
  if (pair->frames) {
    // Four stereo frames in one store, the second channel (pair->dst) first in each.
    auto store_frames = [pack2](int16_t*, int16_t* out1, const __m256i* acc0, const __m256i* acc1) {
      const __m128i packed = pack2(acc0, acc1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out1),
                       _mm_unpacklo_epi16(_mm_unpackhi_epi64(packed, packed), packed));
    };
    return fast + run_general_pair<4, __m256i>(b, taps, src, pair->src, src_size, dst + stride * fast,
                                               pair->dst + stride * fast, stride, count - fast, cursor, dot2,
                                               store_frames, hsum8);
  }
  auto store2 = [pack2](int16_t* out0, int16_t* out1, const __m256i* acc0, const __m256i* acc1) {
    const __m128i packed = pack2(acc0, acc1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out0), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out1), _mm_unpackhi_epi64(packed, packed));
  };
  return fast + run_general_pair<4, __m256i>(b, taps, src, pair->src, src_size, dst + fast, pair->dst + fast, 1,
                                             count - fast, cursor, dot2, store2, hsum8);
}

}  // namespace

namespace {

int dispatch(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
             ResampleCursor* cursor, const ResampleSecond* pair) {
  // The tap counts the channel layer's common rate pairs give, unrolled; any other at run time.
  switch (b.taps) {
    case 16:
      return kernel<16>(b, src, src_size, dst, count, cursor, pair);
    case 18:
      return kernel<18>(b, src, src_size, dst, count, cursor, pair);
    case 23:
      return kernel<23>(b, src, src_size, dst, count, cursor, pair);
    case 24:
      return kernel<24>(b, src, src_size, dst, count, cursor, pair);
    case 32:
      return kernel<32>(b, src, src_size, dst, count, cursor, pair);
    case 45:
      return kernel<45>(b, src, src_size, dst, count, cursor, pair);
    case 48:
      return kernel<48>(b, src, src_size, dst, count, cursor, pair);
    default:
      return kernel<0>(b, src, src_size, dst, count, cursor, pair);
  }
}

}  // namespace

int resample_kernel_avx2(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor) {
  return dispatch(b, src, src_size, dst, count, cursor, nullptr);
}

int resample_pair_kernel_avx2(const ResampleBankView& b, const int16_t* src, const ResampleSecond& second, int src_size,
                              int16_t* dst, int count, ResampleCursor* cursor) {
  return dispatch(b, src, src_size, dst, count, cursor, &second);
}

int resample_periodic_avx2(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                           ResampleCursor* cursor, int lane) {
  switch (b.taps) {
    case 16:
      return periodic<16>(b, src, src_size, dst, lane, count, cursor);
    case 32:
      return periodic<32>(b, src, src_size, dst, lane, count, cursor);
    case 48:
      return periodic<48>(b, src, src_size, dst, lane, count, cursor);
    default:
      return 0;
  }
}
