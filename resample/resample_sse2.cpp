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
  if (!b.schedule) return fast + run_groups<4>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot);
#endif
  auto store = [](int16_t* out, const __m128i* acc) { store_group<4>(out, acc); };
  const __m128i shift = _mm_cvtsi32_si128(b.phase_bits);
  const __m128i mask = _mm_set1_epi32((1 << b.phase_bits) - 1);
  const __m128i row_len = _mm_set1_epi32(taps);
  auto offsets = [=](const GroupSchedule<4>& g, const ResampleCursor& c, GroupOffsets<4>* o) {
    group_offsets(g, c, shift, mask, row_len, o);
  };
  return fast +
         run_general<4, __m128i>(b, taps, src, src_size, dst + fast, count - fast, cursor, dot, store, hsum, offsets);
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

void resample_fill_schedule_sse2(const ResampleCursor& c, const ResampleBankView& b, int entries, ResampleSchedule* s) {
  // Eight positions side by side, each moving eight outputs at a time: one position after another
  // would be a chain of dependent additions as long as the schedule.
  const int64_t mask = (int64_t(1) << b.phase_bits) - 1;
  int32_t local[kScheduleLanes], frac[kScheduleLanes];
  ResampleCursor t = c;
  for (int j = 0; j < kScheduleLanes; ++j) {
    local[j] = static_cast<int32_t>((c.pos & mask) + (t.pos - c.pos));
    frac[j] = static_cast<int32_t>(t.frac);
    resample_advance(&t);
  }
  // Eight outputs on: whole phases, and a remainder in 1/step_divisor of one.
  const int64_t lane_frac = int64_t(kScheduleLanes) * c.inc_frac;
  const __m128i phases = _mm_set1_epi32(static_cast<int32_t>(kScheduleLanes * c.inc + lane_frac / c.step_divisor));
  const __m128i rest = _mm_set1_epi32(static_cast<int32_t>(lane_frac % c.step_divisor));
  const __m128i divisor = _mm_set1_epi32(c.step_divisor);
  const __m128i limit = _mm_set1_epi32(c.step_divisor - 1);
  const __m128i phase_mask = _mm_set1_epi32(static_cast<int32_t>(mask));
  const __m128i row_len = _mm_set1_epi32(b.taps);
  const __m128i shift = _mm_cvtsi32_si128(b.phase_bits);
  __m128i pos[2], fr[2];
  for (int h = 0; h < 2; ++h) {
    pos[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(local + 4 * h));
    fr[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frac + 4 * h));
  }
  for (int k = 0; k < entries; k += kScheduleLanes) {
    for (int h = 0; h < 2; ++h) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s->src + k + 4 * h), _mm_srl_epi32(pos[h], shift));
      // phase * taps, both below 2^15: exact in pmaddwd's low word pair.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s->row + k + 4 * h),
                       _mm_madd_epi16(_mm_and_si128(pos[h], phase_mask), row_len));
      const __m128i f = _mm_add_epi32(fr[h], rest);
      const __m128i carry = _mm_cmpgt_epi32(f, limit);  // all ones where a whole phase more
      fr[h] = _mm_sub_epi32(f, _mm_and_si128(carry, divisor));
      pos[h] = _mm_sub_epi32(_mm_add_epi32(pos[h], phases), carry);
    }
  }
}
