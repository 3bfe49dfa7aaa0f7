// Inner product with AVX-512 vpmaddwd: a whole window of up to 32 taps per instruction, sixteen
// outputs per group. Steps with a short repeating schedule keep the AVX2 kernel's path.
#include "resample_x86.h"

#include <immintrin.h>

namespace {

constexpr int kGroup = 16;

// Lanes 0..n-1 of a 32-lane word mask; masked loads neither read nor fault beyond them.
inline __mmask32 first_lanes(int n) { return n >= 32 ? ~__mmask32(0) : (__mmask32(1) << n) - 1; }

// One output's products over taps in any number of 32-lane pieces, the last one masked.
inline __m512i dot_loads(const int16_t* s, const int16_t* r, int taps) {
  const __mmask32 first = first_lanes(taps);
  __m512i acc = _mm512_madd_epi16(_mm512_maskz_loadu_epi16(first, s), _mm512_maskz_loadu_epi16(first, r));
  for (int k = 32; k < taps; k += 32) {
    const __mmask32 m = first_lanes(taps - k);
    acc = _mm512_add_epi32(acc,
                           _mm512_madd_epi16(_mm512_maskz_loadu_epi16(m, s + k), _mm512_maskz_loadu_epi16(m, r + k)));
  }
  return acc;
}

// Sixteen partial-sum vectors in, their sixteen totals out, in order.
inline __m512i reduce16(const __m512i* a) {
  __m512i t[8], u[4];
  for (int i = 0; i < 8; ++i)
    t[i] =
        _mm512_add_epi32(_mm512_unpacklo_epi32(a[2 * i], a[2 * i + 1]), _mm512_unpackhi_epi32(a[2 * i], a[2 * i + 1]));
  for (int i = 0; i < 4; ++i)
    u[i] =
        _mm512_add_epi32(_mm512_unpacklo_epi64(t[2 * i], t[2 * i + 1]), _mm512_unpackhi_epi64(t[2 * i], t[2 * i + 1]));
  // Each 128-bit lane of u[i] now holds part of outputs 4i..4i+3; add the four lanes.
  auto lanes = [](__m512i x, __m512i y) {
    return _mm512_add_epi32(_mm512_shuffle_i32x4(x, y, 0x88), _mm512_shuffle_i32x4(x, y, 0xDD));
  };
  return lanes(lanes(u[0], u[1]), lanes(u[2], u[3]));
}

inline void store16(int16_t* dst, __m512i sums) {
  const __m512i rounded = _mm512_srai_epi32(_mm512_add_epi32(sums, _mm512_set1_epi32(16384)), 15);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm512_cvtsepi32_epi16(rounded));
}

// Lane adds wrap, as the sum must; the compiler's own reduction adds as signed int.
inline uint32_t hsum16(__m512i a) {
  const __m256i half = _mm256_add_epi32(_mm512_castsi512_si256(a), _mm512_extracti64x4_epi64(a, 1));
  return hsum(_mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1)));
}

// The sixteen outputs' window and row offsets of a group, in one pass of vector arithmetic.
// pair holds each window offset in both halves of a dword, ready to add to a word index.
struct Offsets {
  __m128i shift;
  __m512i mask, row_len, q, r;
  int32_t divisor;
  void operator()(const ResampleCursor& c, GroupOffsets<kGroup>* o) const {
    const __m512i frac = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(c.frac)), r);
    const __mmask16 carry = _mm512_cmpge_epi32_mask(frac, _mm512_set1_epi32(divisor));
    const __m512i phase = _mm512_and_si512(_mm512_set1_epi32(static_cast<int32_t>(c.pos)), mask);
    __m512i local = _mm512_add_epi32(phase, q);
    local = _mm512_mask_add_epi32(local, carry, local, _mm512_set1_epi32(1));
    const __m512i offset = _mm512_srl_epi32(local, shift);
    _mm512_store_si512(o->src, offset);
    _mm512_store_si512(o->pair, _mm512_or_si512(offset, _mm512_slli_epi32(offset, 16)));
    _mm512_store_si512(o->row, _mm512_mullo_epi32(_mm512_and_si512(local, mask), row_len));
    reload_from_memory(o);
  }
};

// A group's offsets from the schedule, made relative to its first window as the computed ones
// are, with the window offsets also in pair form.
template <int Group>
inline void scheduled_offsets(const int32_t* src_off, const int32_t* row_off, GroupOffsets<Group>* o) {
  static_assert(Group == 8 || Group == 16, "one register of offsets");
  if constexpr (Group == 16) {
    const __m512i offset = _mm512_sub_epi32(_mm512_loadu_si512(src_off), _mm512_set1_epi32(src_off[0]));
    _mm512_store_si512(o->src, offset);
    _mm512_store_si512(o->pair, _mm512_or_si512(offset, _mm512_slli_epi32(offset, 16)));
    _mm512_store_si512(o->row, _mm512_loadu_si512(row_off));
  } else {
    const __m256i offset =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src_off)), _mm256_set1_epi32(src_off[0]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o->src), offset);
    _mm256_store_si256(reinterpret_cast<__m256i*>(o->pair), _mm256_or_si256(offset, _mm256_slli_epi32(offset, 16)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o->row),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row_off)));
  }
  reload_from_memory(o);
}

// The 64 samples from s on, none read past the source's end (avail samples are left).
inline void load_span(const int16_t* s, int64_t avail, __m512i* lo, __m512i* hi) {
  if (avail >= 64) {
    *lo = _mm512_loadu_si512(s);
    *hi = _mm512_loadu_si512(s + 32);
  } else {
    *lo = _mm512_maskz_loadu_epi16(first_lanes(static_cast<int>(avail < 32 ? avail : 32)), s);
    *hi = _mm512_maskz_loadu_epi16(avail > 32 ? first_lanes(static_cast<int>(avail - 32)) : 0, s + 32);
  }
}

template <int Taps>
int general(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
            ResampleCursor* cursor) {
  const int taps = Taps ? Taps : b.taps;
  ResampleCursor c = *cursor;
  const int64_t last_start = int64_t(src_size) - taps;
  int n = 0;
  GroupSchedule<kGroup> g;
  if (count >= kGroup && make_schedule(c, b.phase_bits, &g)) {
    Offsets off;
    off.shift = _mm_cvtsi32_si128(b.phase_bits);
    off.mask = _mm512_set1_epi32((1 << b.phase_bits) - 1);
    off.row_len = _mm512_set1_epi32(taps);
    off.q = _mm512_loadu_si512(g.q);
    off.r = _mm512_loadu_si512(g.r);
    off.divisor = c.step_divisor;
    const __mmask32 window = first_lanes(taps);
    // Word index k into the 64 samples of two registers, for lane k.
    alignas(64) static constexpr int16_t kIota[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const __m512i iota = _mm512_load_si512(kIota);
    // One group from its first window s (avail samples left in the source) and its offsets.
    auto group = [&](const int16_t* s, int64_t avail, const GroupOffsets<kGroup>& o, int16_t* out) {
      __m512i acc[kGroup];
      if (taps <= 32 && o.src[kGroup - 1] + taps <= 64) {
        // Every window of the group lies in 64 samples: load them once (not past the source's
        // end) and pick each window out with a word permute instead of a load of its own.
        __m512i lo, hi;
        load_span(s, avail, &lo, &hi);
        for (int j = 0; j < kGroup; ++j) {
          const __m512i index = _mm512_add_epi32(iota, _mm512_set1_epi32(o.pair[j]));
          const __m512i w = _mm512_maskz_permutex2var_epi16(window, lo, index, hi);
          acc[j] = _mm512_madd_epi16(w, _mm512_maskz_loadu_epi16(window, b.bank + o.row[j]));
        }
      } else {
        for (int j = 0; j < kGroup; ++j) acc[j] = dot_loads(s + o.src[j], b.bank + o.row[j], taps);
      }
      store16(out, reduce16(acc));
    };
    GroupOffsets<kGroup> o;
    if (b.schedule) {
      n = run_scheduled<kGroup>(b, taps, src_size, count, &c,
                                [&](int at, int64_t origin, const int32_t* src_off, const int32_t* row_off) {
                                  const int64_t first = origin + src_off[0];
                                  scheduled_offsets(src_off, row_off, &o);
                                  group(src + first, src_size - first, o, dst + at);
                                });
    } else {
      while (n + kGroup <= count) {
        off(c, &o);
        const int64_t first = c.pos >> b.phase_bits;
        // Positions never decrease: if the last window fits, they all do.
        if (first + o.src[kGroup - 1] > last_start) break;
        group(src + first, src_size - first, o, dst + n);
        group_advance(g, &c);
        n += kGroup;
      }
    }
  }
  for (; n < count; ++n) {
    if ((c.pos >> b.phase_bits) > last_start) break;
    const Tap w = tap_at(b, taps, src, c.pos);
    dst[n] = resample_round(hsum16(dot_loads(w.s, w.r, taps)));
    resample_advance(&c);
  }
  *cursor = c;
  return n;
}

// Window and row offsets of eight outputs (two channels' group), in 256-bit arithmetic.
inline void offsets8(const GroupSchedule<8>& g, const ResampleCursor& c, int phase_bits, int taps, GroupOffsets<8>* o) {
  const __m256i mask = _mm256_set1_epi32((1 << phase_bits) - 1);
  const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.q));
  const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.r));
  const __m256i frac = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(c.frac)), r);
  const __m256i carry = _mm256_cmpgt_epi32(frac, _mm256_set1_epi32(c.step_divisor - 1));
  const __m256i phase = _mm256_and_si256(_mm256_set1_epi32(static_cast<int32_t>(c.pos)), mask);
  const __m256i local = _mm256_sub_epi32(_mm256_add_epi32(phase, q), carry);
  const __m256i offset = _mm256_srl_epi32(local, _mm_cvtsi32_si128(phase_bits));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o->src), offset);
  _mm256_store_si256(reinterpret_cast<__m256i*>(o->pair), _mm256_or_si256(offset, _mm256_slli_epi32(offset, 16)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(o->row),
                     _mm256_mullo_epi32(_mm256_and_si256(local, mask), _mm256_set1_epi32(taps)));
  reload_from_memory(o);
}

// general() for two channels from one position: eight outputs of each a group, each row loaded
// once for both, the sixteen sums reduced together.
template <int Taps>
int general_pair(const ResampleBankView& b, const int16_t* src0, const int16_t* src1, int src_size, int16_t* dst0,
                 int16_t* dst1, int stride, int count, ResampleCursor* cursor) {
  constexpr int kPairGroup = 8;
  const int taps = Taps ? Taps : b.taps;
  ResampleCursor c = *cursor;
  const int64_t last_start = int64_t(src_size) - taps;
  int n = 0;
  GroupSchedule<kPairGroup> g;
  if (count >= kPairGroup && make_schedule(c, b.phase_bits, &g)) {
    const __mmask32 window = first_lanes(taps);
    alignas(64) static constexpr int16_t kIota[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    const __m512i iota = _mm512_load_si512(kIota);
    // One group of both channels from their first windows (avail samples left) and its offsets.
    auto group = [&](const int16_t* s0, const int16_t* s1, int64_t avail, const GroupOffsets<kPairGroup>& o,
                     int16_t* out0, int16_t* out1) {
      __m512i acc[2 * kPairGroup];
      if (taps <= 32 && o.src[kPairGroup - 1] + taps <= 64) {
        __m512i lo0, hi0, lo1, hi1;
        load_span(s0, avail, &lo0, &hi0);
        load_span(s1, avail, &lo1, &hi1);
        for (int j = 0; j < kPairGroup; ++j) {
          const __m512i index = _mm512_add_epi32(iota, _mm512_set1_epi32(o.pair[j]));
          const __m512i row = _mm512_maskz_loadu_epi16(window, b.bank + o.row[j]);
          acc[j] = _mm512_madd_epi16(_mm512_maskz_permutex2var_epi16(window, lo0, index, hi0), row);
          acc[kPairGroup + j] = _mm512_madd_epi16(_mm512_maskz_permutex2var_epi16(window, lo1, index, hi1), row);
        }
      } else {
        for (int j = 0; j < kPairGroup; ++j) {
          acc[j] = dot_loads(s0 + o.src[j], b.bank + o.row[j], taps);
          acc[kPairGroup + j] = dot_loads(s1 + o.src[j], b.bank + o.row[j], taps);
        }
      }
      const __m512i rounded = _mm512_srai_epi32(_mm512_add_epi32(reduce16(acc), _mm512_set1_epi32(16384)), 15);
      const __m256i packed = _mm512_cvtsepi32_epi16(rounded);
      const __m128i first = _mm256_castsi256_si128(packed);
      const __m128i second = _mm256_extracti128_si256(packed, 1);
      if (stride == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out0), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1), second);
      } else {
        // Eight stereo frames, the second channel (out1) first in each.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1), _mm_unpacklo_epi16(second, first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out1) + 1, _mm_unpackhi_epi16(second, first));
      }
    };
    GroupOffsets<kPairGroup> o;
    if (b.schedule) {
      n = run_scheduled<kPairGroup>(
          b, taps, src_size, count, &c, [&](int at, int64_t origin, const int32_t* src_off, const int32_t* row_off) {
            const int64_t first = origin + src_off[0];
            scheduled_offsets(src_off, row_off, &o);
            group(src0 + first, src1 + first, src_size - first, o, dst0 + stride * at, dst1 + stride * at);
          });
    } else {
      while (n + kPairGroup <= count) {
        offsets8(g, c, b.phase_bits, taps, &o);
        const int64_t first = c.pos >> b.phase_bits;
        if (first + o.src[kPairGroup - 1] > last_start) break;
        group(src0 + first, src1 + first, src_size - first, o, dst0 + stride * n, dst1 + stride * n);
        group_advance(g, &c);
        n += kPairGroup;
      }
    }
  }
  for (; n < count; ++n) {
    if ((c.pos >> b.phase_bits) > last_start) break;
    const Tap w = tap_at(b, taps, src0, c.pos);
    dst0[stride * n] = resample_round(hsum16(dot_loads(w.s, w.r, taps)));
    dst1[stride * n] = resample_round(hsum16(dot_loads(src1 + (w.s - src0), w.r, taps)));
    resample_advance(&c);
  }
  *cursor = c;
  return n;
}

}  // namespace

int resample_pair_kernel_avx512(const ResampleBankView& b, const int16_t* src, const ResampleSecond& second,
                                int src_size, int16_t* dst, int count, ResampleCursor* cursor) {
  if (b.taps <= 16) return resample_pair_kernel_avx2(b, src, second, src_size, dst, count, cursor);
  ResampleCursor other = *cursor;
  const int stride = second.frames ? 2 : 1;
  const int fast = resample_periodic_avx2(b, src, src_size, dst, count, cursor, second.frames ? 1 : -1);
  resample_periodic_avx2(b, second.src, src_size, second.dst, fast, &other, second.frames ? 0 : -1);
  const int16_t* s1 = second.src;
  int16_t* d1 = second.dst + stride * fast;
  dst += stride * fast;
  count -= fast;
  switch (b.taps) {
    case 18:
      return fast + general_pair<18>(b, src, s1, src_size, dst, d1, stride, count, cursor);
    case 23:
      return fast + general_pair<23>(b, src, s1, src_size, dst, d1, stride, count, cursor);
    case 24:
      return fast + general_pair<24>(b, src, s1, src_size, dst, d1, stride, count, cursor);
    case 32:
      return fast + general_pair<32>(b, src, s1, src_size, dst, d1, stride, count, cursor);
    default:
      return fast + general_pair<0>(b, src, s1, src_size, dst, d1, stride, count, cursor);
  }
}

int resample_kernel_avx512(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                           ResampleCursor* cursor) {
  // A row of 16 taps or fewer fills half a register or less: the AVX2 loop does as well.
  if (b.taps <= 16) return resample_kernel_avx2(b, src, src_size, dst, count, cursor);
  const int fast = resample_periodic_avx2(b, src, src_size, dst, count, cursor, -1);
  dst += fast;
  count -= fast;
  switch (b.taps) {
    case 18:
      return fast + general<18>(b, src, src_size, dst, count, cursor);
    case 23:
      return fast + general<23>(b, src, src_size, dst, count, cursor);
    case 24:
      return fast + general<24>(b, src, src_size, dst, count, cursor);
    case 32:
      return fast + general<32>(b, src, src_size, dst, count, cursor);
    case 45:
      return fast + general<45>(b, src, src_size, dst, count, cursor);
    case 48:
      return fast + general<48>(b, src, src_size, dst, count, cursor);
    default:
      return fast + general<0>(b, src, src_size, dst, count, cursor);
  }
}
