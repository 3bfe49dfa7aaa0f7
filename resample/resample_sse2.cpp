// Inner product with SSE2 pmaddwd, eight taps per instruction, four outputs per reduction.
#include "resample_periodic_x86.h"

namespace {

template <int Taps, int Period>
struct PeriodRows {
  __m128i v[Period][Taps / 8];
};

template <int Taps, int Period>
int run_period(const OutputPeriod& p, const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst,
               int count, ResampleCursor* cursor) {
  PeriodRows<Taps, Period> rows;
  for (int k = 0; k < Period; ++k)
    for (int i = 0; i < Taps / 8; ++i) rows.v[k][i] = load8(p.row[k] + 8 * i);
  auto dot = [](const int16_t* s, const PeriodRows<Taps, Period>& r, int k) {
    __m128i acc = madd(load8(s), r.v[k][0]);
    for (int i = 1; i < Taps / 8; ++i) acc = _mm_add_epi32(acc, madd(load8(s + 8 * i), r.v[k][i]));
    return acc;
  };
  return run_periodic<4, Period>(p, Taps, b.phase_bits, src, src_size, dst, count, cursor, rows, dot);
}

// Outputs from the repeating schedule, for tap counts that fill whole vectors; 0 when the
// step has no short period (a running compensation, most non-rational steps).
template <int Taps>
int periodic(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
             ResampleCursor* cursor) {
  if constexpr (Taps == 0 || Taps % 8 != 0) {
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

// The SSE2 loop on x86-64: groups of Group outputs while the group's last window fits, then
// single outputs. Positions follow one another here: the integer units are idle while pmaddwd
// and its sums keep the vector units busy, and moving the position arithmetic into vectors made
// this loop slower. On i686 the vector form is the faster one (see sequential_offsets).
#if defined(__x86_64__)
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
#endif

template <int Taps>
int kernel(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
           ResampleCursor* cursor) {
  const int taps = Taps ? Taps : b.taps;
  auto dot = [=](const int16_t* s, const int16_t* r) {  // taps, a constant when Taps is one
    if (taps < 8) return short_product(s, r, taps);
    __m128i acc = madd(load8(s), load8(r));
    int k = 8;
    for (; k + 8 <= taps; k += 8) acc = _mm_add_epi32(acc, madd(load8(s + k), load8(r + k)));
    if (k < taps) acc = _mm_add_epi32(acc, tail_product(s, r, taps));
    return acc;
  };
  const int fast = periodic<Taps>(b, src, src_size, dst, count, cursor);
#if defined(__x86_64__)
  return fast + run_groups<4>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot);
#else
  auto store = [](int16_t* out, const __m128i* acc) { store_group<4>(out, acc); };
  const __m128i shift = _mm_cvtsi32_si128(b.phase_bits);
  const __m128i mask = _mm_set1_epi32((1 << b.phase_bits) - 1);
  const __m128i row_len = _mm_set1_epi32(taps);
  auto offsets = [=](const GroupSchedule<4>& g, const ResampleCursor& c, GroupOffsets<4>* o) {
    group_offsets(g, c, shift, mask, row_len, o);
  };
  return fast +
         run_general<4, __m128i>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot, store, hsum, offsets);
#endif
}

}  // namespace

int resample_kernel_sse2(const ResampleBankView& b, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor) {
  // The tap counts the channel layer's common rate pairs give, unrolled; any other at run time.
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
