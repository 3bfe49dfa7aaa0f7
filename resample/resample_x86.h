#pragma once
// Helpers of the x86 kernels. Internal linkage on purpose: each kernel file compiles them with
// its own instruction set, and no copy may leak into another file's code.
#include "resample_kernels.h"

#include <emmintrin.h>

#include <cstring>

namespace {

// pmaddwd forms a*b + c*d in 32 bits. Its one overflow, (-32768)^2 * 2 = 2^31, wraps to -2^31,
// the same value modulo 2^32; every later addition wraps too, so in any order the sum equals
// the reference's 32-bit wrapping accumulator bit for bit.
inline __m128i madd(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }

inline __m128i load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

alignas(16) constexpr int16_t kTailMask[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};

// The last taps % 8 products of a row of at least 8 taps: the 8 samples ending at the window's
// end, with the lanes already counted masked off, so no load reaches outside the row or window.
inline __m128i tail_product(const int16_t* s, const int16_t* r, int taps) {
  const int rest = taps & 7;
  const __m128i mask = load8(kTailMask + rest);
  return madd(_mm_and_si128(load8(s + taps - 8), mask), load8(r + taps - 8));
}

// Rows shorter than 8 taps (only with a small filter_size): exact-width loads.
inline __m128i short_product(const int16_t* s, const int16_t* r, int taps) {
  __m128i acc = _mm_setzero_si128();
  int k = 0;
  if (taps - k >= 4) {
    acc = _mm_add_epi32(acc, madd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + k))));
    k += 4;
  }
  if (taps - k >= 2) {
    int32_t a, b;
    std::memcpy(&a, s + k, 4);
    std::memcpy(&b, r + k, 4);
    acc = _mm_add_epi32(acc, madd(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)));
    k += 2;
  }
  if (taps - k >= 1)
    acc = _mm_add_epi32(
        acc, madd(_mm_cvtsi32_si128(static_cast<uint16_t>(s[k])), _mm_cvtsi32_si128(static_cast<uint16_t>(r[k]))));
  return acc;
}

// Four partial-sum vectors in, their four totals out, in order.
inline __m128i reduce4(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
  const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
  const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
  return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
}

// (acc + 16384) >> 15, saturated to 16 bits by the pack, as the reference rounds.
inline __m128i round4(__m128i sums) { return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(16384)), 15); }

inline uint32_t hsum(__m128i a) {
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
  a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(a));
}

// Start of the window and of the coefficient row for a position.
struct Tap {
  const int16_t* s;
  const int16_t* r;
};

inline Tap tap_at(const ResampleBankView& b, int taps, const int16_t* src, int64_t pos) {
  const int64_t mask = (int64_t(1) << b.phase_bits) - 1;
  return Tap{src + (pos >> b.phase_bits), b.bank + (pos & mask) * taps};
}

// Group (4 or 8) partial-sum vectors reduced, rounded and saturated into Group outputs.
template <int Group>
inline void store_group(int16_t* dst, const __m128i* acc) {
  const __m128i lo = round4(reduce4(acc[0], acc[1], acc[2], acc[3]));
  if constexpr (Group == 8) {
    const __m128i hi = round4(reduce4(acc[4], acc[5], acc[6], acc[7]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(lo, hi));
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packs_epi32(lo, lo));
  }
}

// The kernel loop, for an inner product Dot of one output as a partial-sum vector: groups
// of Group outputs (4 or 8) while the group's last window fits, then single outputs.
template <int Group, typename Dot>
int run_groups(const ResampleBankView& b, int taps, const int16_t* src, int src_size, int16_t* dst, int count,
               ResampleCursor* cursor, Dot dot) {
  ResampleCursor c = *cursor;
  const int64_t last_start = int64_t(src_size) - taps;
  int n = 0;
  while (n + Group <= count) {
    ResampleCursor t = c;
    int64_t pos[Group];
    for (int j = 0; j < Group; ++j) {
      pos[j] = t.pos;
      resample_advance(&t);
    }
    // Positions never decrease: if the last window fits, they all do.
    if ((pos[Group - 1] >> b.phase_bits) > last_start) break;
    __m128i acc[Group];
    for (int j = 0; j < Group; ++j) {
      const Tap w = tap_at(b, taps, src, pos[j]);
      acc[j] = dot(w.s, w.r);
    }
    store_group<Group>(dst + n, acc);
    c = t;
    n += Group;
  }
  for (; n < count; ++n) {
    if ((c.pos >> b.phase_bits) > last_start) break;
    const Tap w = tap_at(b, taps, src, c.pos);
    dst[n] = resample_round(hsum(dot(w.s, w.r)));
    resample_advance(&c);
  }
  *cursor = c;
  return n;
}

}  // namespace
