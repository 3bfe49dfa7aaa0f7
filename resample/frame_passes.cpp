/*
 * Converts between interleaved 16-bit stereo and one array per channel, and selects the passes for
 * an instruction set. Each vector loop handles full steps of eight frames, then hands the
 * remainder to the matching plain loop with its pointers advanced, so no buffer is touched past
 * its frames. A build that lacks a form points that table at the next narrower one, which keeps
 * the final selection free of build conditions.
 */
#include "frame_passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void frames_split_stereo_plain(int16_t* left, int16_t* right, const int16_t* from, int frames) {
  for (int i = 0; i < frames; ++i) {
    left[i] = from[2 * i];
    right[i] = from[2 * i + 1];
  }
}

void frames_split_left_plain(int16_t* left, const int16_t* from, int frames) {
  for (int i = 0; i < frames; ++i) left[i] = from[2 * i];
}

void frames_join_stereo_plain(int16_t* to, const int16_t* left, const int16_t* right, int frames) {
  for (int i = 0; i < frames; ++i) {
    to[2 * i] = left[i];
    to[2 * i + 1] = right[i];
  }
}

namespace {

#if defined(__SSE2__)
// Each 32-bit stereo frame shifted so that the wanted half keeps its sign, then packed, which
// never saturates a value that came from 16 bits.
inline __m128i left_halves(__m128i a, __m128i b) {
  // The left sample is the low half: left -2, right 5 is 0x0005FFFE, shifted up to 0xFFFE0000,
  // then arithmetically down to -2.
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
inline __m128i right_halves(__m128i a, __m128i b) {
  return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

// Unaligned, because the channel layer splits into its work arrays behind the carry, at whatever
// sample offset that ends.
inline __m128i load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void split_stereo_sse2(int16_t* left, int16_t* right, const int16_t* from, int frames) {
  int i = 0;
  // With 19 frames the steps start at 0 and 8, and the plain loop gets the last 3.
  for (; i + 8 <= frames; i += 8) {
    const __m128i a = load(from + 2 * i);
    const __m128i b = load(from + 2 * i + 8);
    store(left + i, left_halves(a, b));
    store(right + i, right_halves(a, b));
  }
  frames_split_stereo_plain(left + i, right + i, from + 2 * i, frames - i);
}

void split_left_sse2(int16_t* left, const int16_t* from, int frames) {
  int i = 0;
  for (; i + 8 <= frames; i += 8) store(left + i, left_halves(load(from + 2 * i), load(from + 2 * i + 8)));
  frames_split_left_plain(left + i, from + 2 * i, frames - i);
}

void join_stereo_sse2(int16_t* to, const int16_t* left, const int16_t* right, int frames) {
  int i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m128i l = load(left + i);
    const __m128i r = load(right + i);
    // Low halves give frames 0 to 3, high halves frames 4 to 7.
    store(to + 2 * i, _mm_unpacklo_epi16(l, r));
    store(to + 2 * i + 8, _mm_unpackhi_epi16(l, r));
  }
  frames_join_stereo_plain(to + 2 * i, left + i, right + i, frames - i);
}
#endif

constexpr FramePasses kPlain{frames_split_stereo_plain, frames_split_left_plain, frames_join_stereo_plain};
#if defined(__SSE2__)
constexpr FramePasses kSse2{split_stereo_sse2, split_left_sse2, join_stereo_sse2};
#else
constexpr FramePasses kSse2 = kPlain;
#endif
#if defined(__i386__) || defined(__x86_64__)
constexpr FramePasses kAvx2{frames_split_stereo_avx2, frames_split_left_avx2, frames_join_stereo_avx2};
#else
constexpr FramePasses kAvx2 = kSse2;
#endif

}  // namespace

// The processor is not checked here, so isa must be one it can run.
const FramePasses& frame_passes(ResampleIsa isa) {
  switch (isa) {
    case ResampleIsa::Reference:
      return kPlain;
    case ResampleIsa::Sse2:
    case ResampleIsa::Ssse3:
      return kSse2;
    case ResampleIsa::Avx2:
    case ResampleIsa::Avx512:
      return kAvx2;
  }
  return kPlain;
}
