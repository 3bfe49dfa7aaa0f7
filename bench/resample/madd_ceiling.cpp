/*
 * Times loops built around pmaddwd and turns the fastest round into a rate. Each public function
 * first makes sure the CPU has the instruction set its loop needs, SSE2 excepted, then hands the
 * loop to per_second with the amount of work one call does. The loops end by storing to g_sink or
 * consist of volatile asm, so the compiler cannot drop them.
 */
#include "madd_ceiling.h"

#include "resample_kernels.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>

namespace {

template <typename F>
double per_second(F body, double macs_per_call) {
  using clock = std::chrono::steady_clock;
  // The best of five rounds of 200 calls counts, since an interruption can only make a round
  // slower. The result is in whatever unit the second argument counts, multiply-adds or
  // instructions.
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = clock::now();
    const int calls = 200;
    for (int i = 0; i < calls; ++i) body();
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    best = std::max(best, calls * macs_per_call / seconds);
  }
  return best;
}

volatile int g_sink;
constexpr int kLoop = 1 << 16;

// Twelve independent chains, so that throughput, not latency, bounds the loop.
__attribute__((noinline)) void sse2_chains() {
  __m128i a[12];
  for (int j = 0; j < 12; ++j) a[j] = _mm_set1_epi32(j);
  const __m128i x = _mm_set1_epi16(3), y = _mm_set1_epi16(5);
  for (int i = 0; i < kLoop; ++i) {
    // The xor feeds each chain's running sum into its next multiply. With constant operands the
    // product could be computed once and moved out of the loop.
    for (int j = 0; j < 12; ++j) a[j] = _mm_add_epi32(a[j], _mm_madd_epi16(_mm_xor_si128(x, a[j]), y));
    // Emits no instruction but claims to change these registers, so the compiler must have their
    // real values at each step.
    __asm__ volatile("" : "+x"(a[0]), "+x"(a[1]), "+x"(a[2]), "+x"(a[3]), "+x"(a[4]), "+x"(a[5]));
  }
  __m128i s = a[0];
  for (int j = 1; j < 12; ++j) s = _mm_add_epi32(s, a[j]);
  g_sink = _mm_cvtsi128_si32(s);
}

__attribute__((noinline, target("avx2"))) void avx2_chains() {
  __m256i a[12];
  for (int j = 0; j < 12; ++j) a[j] = _mm256_set1_epi32(j);
  const __m256i x = _mm256_set1_epi16(3), y = _mm256_set1_epi16(5);
  for (int i = 0; i < kLoop; ++i) {
    for (int j = 0; j < 12; ++j) a[j] = _mm256_add_epi32(a[j], _mm256_madd_epi16(_mm256_xor_si256(x, a[j]), y));
    __asm__ volatile("" : "+x"(a[0]), "+x"(a[1]), "+x"(a[2]), "+x"(a[3]), "+x"(a[4]), "+x"(a[5]));
  }
  __m256i s = a[0];
  for (int j = 1; j < 12; ++j) s = _mm256_add_epi32(s, a[j]);
  g_sink = _mm256_extract_epi32(s, 0);
}

__attribute__((noinline, target("avx512f,avx512bw"))) void avx512_chains() {
  __m512i a[12];
  for (int j = 0; j < 12; ++j) a[j] = _mm512_set1_epi32(j);
  const __m512i x = _mm512_set1_epi16(3), y = _mm512_set1_epi16(5);
  for (int i = 0; i < kLoop; ++i) {
    for (int j = 0; j < 12; ++j) a[j] = _mm512_add_epi32(a[j], _mm512_madd_epi16(_mm512_xor_si512(x, a[j]), y));
    __asm__ volatile("" : "+v"(a[0]), "+v"(a[1]), "+v"(a[2]), "+v"(a[3]), "+v"(a[4]), "+v"(a[5]));
  }
  __m512i s = a[0];
  for (int j = 1; j < 12; ++j) s = _mm512_add_epi32(s, a[j]);
  alignas(64) int32_t lanes[16];
  _mm512_store_si512(lanes, s);
  g_sink = lanes[0];
}

// Eight pmaddwd a step on registers only, none waiting for another and no add between: the
// rate at which the core issues the instruction itself, whatever its width.
__attribute__((noinline, target("avx2"))) void bare_madds() {
  for (int i = 0; i < kLoop; ++i)
    __asm__ volatile(
        "vpmaddwd %%ymm14, %%ymm15, %%ymm0\n\tvpmaddwd %%ymm14, %%ymm15, %%ymm1\n\t"
        "vpmaddwd %%ymm14, %%ymm15, %%ymm2\n\tvpmaddwd %%ymm14, %%ymm15, %%ymm3\n\t"
        "vpmaddwd %%ymm14, %%ymm15, %%ymm4\n\tvpmaddwd %%ymm14, %%ymm15, %%ymm5\n\t"
        "vpmaddwd %%ymm14, %%ymm15, %%ymm6\n\tvpmaddwd %%ymm14, %%ymm15, %%ymm7"
        :
        :
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
}

}  // namespace

double pmaddwd_instructions_per_second() {
  if (!resample_isa_supported(ResampleIsa::Avx2)) return 0;
  // One call issues 8 x 65536 = 524288 instructions.
  return per_second(bare_madds, 8.0 * kLoop);
}

// Twelve chains of eight products over 65536 steps make 6291456 multiply-adds a call.
double pmaddwd_macs_per_second_sse2() { return per_second(sse2_chains, 12.0 * 8 * kLoop); }

double pmaddwd_macs_per_second_avx2() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return 0;
  return per_second(avx2_chains, 12.0 * 16 * kLoop);
}

double pmaddwd_macs_per_second_avx512() {
  if (!resample_isa_supported(ResampleIsa::Avx512)) return 0;
  return per_second(avx512_chains, 12.0 * 32 * kLoop);
}
