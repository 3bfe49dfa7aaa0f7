// The channel layer's frame passes, sixteen frames a step.
#include "frame_passes.h"

#include <immintrin.h>

namespace {

inline __m256i load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Eight stereo frames as their eight left samples in the low half and the right in the high.
inline __m256i sides_apart(__m256i frames) {
  const __m256i by_side = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,  //
                                           0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(frames, by_side), 0xD8);
}

}  // namespace

void frames_split_stereo_avx2(int16_t* left, int16_t* right, const int16_t* from, int frames) {
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    const __m256i a = sides_apart(load(from + 2 * i));
    const __m256i b = sides_apart(load(from + 2 * i + 16));
    store(left + i, _mm256_permute2x128_si256(a, b, 0x20));
    store(right + i, _mm256_permute2x128_si256(a, b, 0x31));
  }
  frames_split_stereo_plain(left + i, right + i, from + 2 * i, frames - i);
}

void frames_split_left_avx2(int16_t* left, const int16_t* from, int frames) {
  // The right halves cleared, each frame is its left sample as a 32-bit value below 2^16,
  // which the unsigned pack keeps as it is.
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_blend_epi16(load(from + 2 * i), zero, 0xAA);
    const __m256i b = _mm256_blend_epi16(load(from + 2 * i + 16), zero, 0xAA);
    store(left + i, _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
  }
  frames_split_left_plain(left + i, from + 2 * i, frames - i);
}

void frames_join_stereo_avx2(int16_t* to, const int16_t* left, const int16_t* right, int frames) {
  int i = 0;
  for (; i + 16 <= frames; i += 16) {
    const __m256i l = load(left + i);
    const __m256i r = load(right + i);
    // Each 128-bit lane interleaves its own half: frames 0-3 and 8-11 low, 4-7 and 12-15 high.
    const __m256i low = _mm256_unpacklo_epi16(l, r);
    const __m256i high = _mm256_unpackhi_epi16(l, r);
    store(to + 2 * i, _mm256_permute2x128_si256(low, high, 0x20));
    store(to + 2 * i + 16, _mm256_permute2x128_si256(low, high, 0x31));
  }
  frames_join_stereo_plain(to + 2 * i, left + i, right + i, frames - i);
}
