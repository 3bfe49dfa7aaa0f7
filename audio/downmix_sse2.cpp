#include "downmix.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace mivo {

namespace {

// One frame's samples and whatever follows them (multiplied by the zero coefficients beyond
// inChannels); the caller keeps every load inside the input.
inline __m128i LoadFrame(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The horizontal sums of four vectors of four 32-bit lanes: [sum a, sum b, sum c, sum d].
inline __m128i Sum4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// (sum + 4096) >> 13 on eight sums, saturated to 16 bits by the pack, as the reference does.
inline __m128i RoundAndPack(__m128i lo, __m128i hi) {
  const __m128i half = _mm_set1_epi32(1 << (kDownmixShift - 1));
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), kDownmixShift),
                         _mm_srai_epi32(_mm_add_epi32(hi, half), kDownmixShift));
}

inline __m128i Row(const int32_t* coef) {
  // Q13 coefficients are at most 8192: they fit 16 bits.
  return _mm_setr_epi16(static_cast<int16_t>(coef[0]), static_cast<int16_t>(coef[1]), static_cast<int16_t>(coef[2]),
                        static_cast<int16_t>(coef[3]), static_cast<int16_t>(coef[4]), static_cast<int16_t>(coef[5]),
                        static_cast<int16_t>(coef[6]), static_cast<int16_t>(coef[7]));
}

}  // namespace

void DownmixSse2(const DownmixMatrix& matrix, const int16_t* in, int16_t* out, size_t frames) {
  const size_t n = static_cast<size_t>(matrix.inChannels);
  const size_t group = matrix.outChannels == 2 ? 4 : 8;
  // A group may start at frame i when its last frame's eight-sample load ends inside the input.
  auto fits = [&](size_t i) { return i + group <= frames && (i + group - 1) * n + 8 <= frames * n; };
  size_t i = 0;
  if (matrix.outChannels == 2) {
    const __m128i left = Row(matrix.coef[0]), right = Row(matrix.coef[1]);
    for (; fits(i); i += 4) {
      const int16_t* p = in + i * n;
      const __m128i f0 = LoadFrame(p), f1 = LoadFrame(p + n), f2 = LoadFrame(p + 2 * n), f3 = LoadFrame(p + 3 * n);
      const __m128i lo = Sum4(_mm_madd_epi16(f0, left), _mm_madd_epi16(f0, right), _mm_madd_epi16(f1, left),
                              _mm_madd_epi16(f1, right));
      const __m128i hi = Sum4(_mm_madd_epi16(f2, left), _mm_madd_epi16(f2, right), _mm_madd_epi16(f3, left),
                              _mm_madd_epi16(f3, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 2), RoundAndPack(lo, hi));
    }
  } else if (matrix.outChannels == 1) {
    const __m128i mono = Row(matrix.coef[0]);
    for (; fits(i); i += 8) {
      const int16_t* p = in + i * n;
      const __m128i lo = Sum4(_mm_madd_epi16(LoadFrame(p), mono), _mm_madd_epi16(LoadFrame(p + n), mono),
                              _mm_madd_epi16(LoadFrame(p + 2 * n), mono), _mm_madd_epi16(LoadFrame(p + 3 * n), mono));
      const __m128i hi = Sum4(_mm_madd_epi16(LoadFrame(p + 4 * n), mono), _mm_madd_epi16(LoadFrame(p + 5 * n), mono),
                              _mm_madd_epi16(LoadFrame(p + 6 * n), mono), _mm_madd_epi16(LoadFrame(p + 7 * n), mono));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), RoundAndPack(lo, hi));
    }
  }
  DownmixReference(matrix, in + i * n, out + i * static_cast<size_t>(matrix.outChannels), frames - i);
}

}  // namespace mivo

#endif
