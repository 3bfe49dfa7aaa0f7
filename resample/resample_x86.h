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

// Output j of a group starts at the first one's position plus j steps, and j * step =
// q[j] * step_divisor + r[j] with r[j] < step_divisor: so each output's position follows from
// the group's first one by one addition and one carry, with no chain from output to output.
// Entry Group is the advance to the next group.
template <int Group>
struct GroupSchedule {
  int32_t q[Group + 1];
  int32_t r[Group + 1];
};

// False when the offsets could leave 32 bits; the caller then steps one output at a time.
template <int Group>
inline bool make_schedule(const ResampleCursor& c, int phase_bits, GroupSchedule<Group>* g) {
  if (c.step_divisor >= (1 << 30) || phase_bits > 15) return false;
  if (int64_t(Group) * (int64_t(c.inc) + 1) + (int64_t(1) << phase_bits) >= (int64_t(1) << 30)) return false;
  for (int j = 0; j <= Group; ++j) {
    const int64_t frac = int64_t(j) * c.inc_frac;
    g->q[j] = static_cast<int32_t>(int64_t(j) * c.inc + frac / c.step_divisor);
    g->r[j] = static_cast<int32_t>(frac % c.step_divisor);
  }
  return true;
}

// Window offsets (from the first output's window start) and row offsets of a group's outputs.
template <int Group>
struct GroupOffsets {
  alignas(64) int32_t src[Group];
  alignas(64) int32_t row[Group];
  alignas(64) int32_t pair[Group];  // src in both 16-bit halves, where a kernel permutes words
};

// The group's offsets in vector registers, stored; the compiler is then made to read them back
// from memory, one load per offset, where extracting lanes would take two instructions each.
template <int Group>
inline void reload_from_memory(GroupOffsets<Group>* o) {
  __asm__ volatile("" : "+m"(*o));
}

// Offsets of a group of SSE2 vectors (4 lanes each); the row offset is phase * taps by pmaddwd,
// exact since both fit in 15 bits.
template <int Group>
inline void group_offsets(const GroupSchedule<Group>& g, const ResampleCursor& c, __m128i shift, __m128i mask,
                          __m128i row_len, GroupOffsets<Group>* o) {
  const __m128i frac = _mm_set1_epi32(static_cast<int32_t>(c.frac));
  const __m128i limit = _mm_set1_epi32(c.step_divisor - 1);
  const __m128i phase = _mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(c.pos)), mask);
  for (int j = 0; j < Group; j += 4) {
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.q + j));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.r + j));
    const __m128i carry = _mm_cmpgt_epi32(_mm_add_epi32(frac, r), limit);
    const __m128i local = _mm_sub_epi32(_mm_add_epi32(phase, q), carry);
    _mm_store_si128(reinterpret_cast<__m128i*>(o->src + j), _mm_srl_epi32(local, shift));
    _mm_store_si128(reinterpret_cast<__m128i*>(o->row + j), _mm_madd_epi16(_mm_and_si128(local, mask), row_len));
  }
  reload_from_memory(o);
}

// The offsets by following the position from output to output. On x86-64 this measured faster
// for SSE2 and for two channels, whose products keep the vector units busy while the integer
// units have the time; on i686, with its few registers and 64-bit positions in pairs of them,
// the vector form above is the faster one.
template <int Group>
inline void sequential_offsets(const ResampleCursor& c, int phase_bits, int taps, GroupOffsets<Group>* o) {
  ResampleCursor t = c;
  const int64_t first = c.pos >> phase_bits;
  const int64_t mask = (int64_t(1) << phase_bits) - 1;
  for (int j = 0; j < Group; ++j) {
    o->src[j] = static_cast<int32_t>((t.pos >> phase_bits) - first);
    o->row[j] = static_cast<int32_t>((t.pos & mask) * taps);
    resample_advance(&t);
  }
}

// The cursor moved on by n outputs at once.
inline void advance_by(ResampleCursor* c, int n) {
  const int64_t frac = c->frac + int64_t(n) * c->inc_frac;
  c->pos += int64_t(n) * c->inc + frac / c->step_divisor;
  c->frac = frac % c->step_divisor;
}

// Whole groups whose offsets are read from the step's schedule (b.schedule set): body(n, origin,
// src_off, row_off) makes outputs n to n + Group - 1 from the windows at origin + src_off[j] and
// the rows at row_off[j]. Stops where a group's last window would not fit; returns the outputs
// made, the cursor moved past them.
template <int Group, typename Body>
int run_scheduled(const ResampleBankView& b, int taps, int src_size, int count, ResampleCursor* c, Body body) {
  static_assert(Group <= ResampleSchedule::kMaxGroup, "a group must fit the entries past the period");
  const ResampleSchedule& s = *b.schedule;
  const int64_t last_start = int64_t(src_size) - taps;
  int at = b.schedule_at;
  // The window of the period's first entry, from which the entries' offsets count.
  int64_t origin = (c->pos >> b.phase_bits) - s.src[at];
  int n = 0;
  while (n + Group <= count && origin + s.src[at + Group - 1] <= last_start) {
    body(n, origin, s.src + at, s.row + at);
    n += Group;
    at += Group;
    if (at >= s.period) {
      at -= s.period;
      origin += s.shift;
    }
  }
  advance_by(c, n);
  return n;
}

template <int Group>
inline void group_advance(const GroupSchedule<Group>& g, ResampleCursor* c) {
  const int64_t frac = c->frac + g.r[Group];
  const bool carry = frac >= c->step_divisor;
  c->frac = carry ? frac - c->step_divisor : frac;
  c->pos += g.q[Group] + carry;
}

// The kernel loop, for an inner product Dot of one output as a partial-sum vector (Acc) and
// Store that reduces Group of them into outputs: whole groups while the group's last window
// fits, then single outputs, whose partial sums Sum reduces.
template <int Group, typename Acc, typename Dot, typename Store, typename Sum, typename Offsets>
int run_general(const ResampleBankView& b, int taps, const int16_t* src, int src_size, int16_t* dst, int count,
                ResampleCursor* cursor, Dot dot, Store store, Sum sum, Offsets offsets) {
  ResampleCursor c = *cursor;
  const int64_t last_start = int64_t(src_size) - taps;
  int n = 0;
  GroupSchedule<Group> g;
  if (b.schedule) {
    n = run_scheduled<Group>(b, taps, src_size, count, &c,
                             [&](int at, int64_t origin, const int32_t* src_off, const int32_t* row_off) {
                               Acc acc[Group];
                               for (int j = 0; j < Group; ++j)
                                 acc[j] = dot(src + (origin + src_off[j]), b.bank + row_off[j]);
                               store(dst + at, acc);
                             });
  } else if (count >= Group && make_schedule(c, b.phase_bits, &g)) {
    GroupOffsets<Group> o;
    while (n + Group <= count) {
      offsets(g, c, &o);
      const int64_t first = c.pos >> b.phase_bits;
      // Positions never decrease: if the last window fits, they all do.
      if (first + o.src[Group - 1] > last_start) break;
      const int16_t* s = src + first;
      Acc acc[Group];
      for (int j = 0; j < Group; ++j) acc[j] = dot(s + o.src[j], b.bank + o.row[j]);
      store(dst + n, acc);
      group_advance(g, &c);
      n += Group;
    }
  }
  for (; n < count; ++n) {
    if ((c.pos >> b.phase_bits) > last_start) break;
    const Tap w = tap_at(b, taps, src, c.pos);
    dst[n] = resample_round(sum(dot(w.s, w.r)));
    resample_advance(&c);
  }
  *cursor = c;
  return n;
}

// run_general for two channels from one position: each row is loaded once for both, and the
// position arithmetic is shared. Dot2(s0, s1, r, a) writes both channels' partial sums to a[0]
// and a[1]; Store2 reduces Group of each into the two destinations, output k of each at
// destination[stride * k] (stride 2: stereo frames, which Store2 writes whole).
template <int Group, typename Acc, typename Dot2, typename Store2, typename Sum>
int run_general_pair(const ResampleBankView& b, int taps, const int16_t* src0, const int16_t* src1, int src_size,
                     int16_t* dst0, int16_t* dst1, int stride, int count, ResampleCursor* cursor, Dot2 dot2,
                     Store2 store2, Sum sum) {
  ResampleCursor c = *cursor;
  const int64_t last_start = int64_t(src_size) - taps;
  int n = 0;
  GroupSchedule<Group> g;
  if (b.schedule) {
    n = run_scheduled<Group>(b, taps, src_size, count, &c,
                             [&](int at, int64_t origin, const int32_t* src_off, const int32_t* row_off) {
                               Acc acc[2][Group];
                               for (int j = 0; j < Group; ++j) {
                                 Acc pair[2];
                                 const int64_t window = origin + src_off[j];
                                 dot2(src0 + window, src1 + window, b.bank + row_off[j], pair);
                                 acc[0][j] = pair[0];
                                 acc[1][j] = pair[1];
                               }
                               store2(dst0 + stride * at, dst1 + stride * at, acc[0], acc[1]);
                             });
  } else if (count >= Group && make_schedule(c, b.phase_bits, &g)) {
    GroupOffsets<Group> o;
#if !defined(__x86_64__)
    const __m128i shift = _mm_cvtsi32_si128(b.phase_bits);
    const __m128i mask = _mm_set1_epi32((1 << b.phase_bits) - 1);
    const __m128i row_len = _mm_set1_epi32(taps);
#endif
    while (n + Group <= count) {
#if defined(__x86_64__)
      sequential_offsets(c, b.phase_bits, taps, &o);
#else
      group_offsets(g, c, shift, mask, row_len, &o);
#endif
      const int64_t first = c.pos >> b.phase_bits;
      if (first + o.src[Group - 1] > last_start) break;
      const int16_t* s0 = src0 + first;
      const int16_t* s1 = src1 + first;
      Acc acc[2][Group];
      for (int j = 0; j < Group; ++j) {
        Acc pair[2];
        dot2(s0 + o.src[j], s1 + o.src[j], b.bank + o.row[j], pair);
        acc[0][j] = pair[0];
        acc[1][j] = pair[1];
      }
      store2(dst0 + stride * n, dst1 + stride * n, acc[0], acc[1]);
      group_advance(g, &c);
      n += Group;
    }
  }
  for (; n < count; ++n) {
    if ((c.pos >> b.phase_bits) > last_start) break;
    const Tap w = tap_at(b, taps, src0, c.pos);
    Acc pair[2];
    dot2(w.s, src1 + (w.s - src0), w.r, pair);
    dst0[stride * n] = resample_round(sum(pair[0]));
    dst1[stride * n] = resample_round(sum(pair[1]));
    resample_advance(&c);
  }
  *cursor = c;
  return n;
}

}  // namespace
