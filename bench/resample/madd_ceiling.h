#pragma once
// Multiply-adds per second that this machine's pmaddwd can do on one core: eight 16 x 16-bit
// products per SSE2 instruction, sixteen per AVX2 one, thirty-two per AVX-512 one (0 where the
// CPU lacks the set). Divided by the taps, the limit of any inner product built on it.
double pmaddwd_macs_per_second_sse2();
double pmaddwd_macs_per_second_avx2();
double pmaddwd_macs_per_second_avx512();

// The pmaddwd instruction alone, independent and without the adds a sum needs (256-bit form):
// instructions per second. The chains above measure what a summing loop can reach.
double pmaddwd_instructions_per_second();
