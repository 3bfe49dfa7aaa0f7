// Internal to the picture routines: the reference kernels, the instruction-set variants and
// the dispatch between them. Every kernel here takes sizes its public predicate has accepted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "isa.h"

namespace mivo::planar {

// srcStride: bytes between source rows, at least the row's bytes.
using ConvertFn = void (*)(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
using ScalePlaneFn = void (*)(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);
using MedianFn = void (*)(const uint8_t* src, uint8_t* dst, int w, int h);

struct Kernels {
  ConvertFn yuy2ToYv12;
  ConvertFn uyvyToYv12;
  ScalePlaneFn scalePlane;
  MedianFn median3x3Luma;
};

// The levels are the one list every core names its variants by (cpu/isa.h); the picture
// routines have variants up to Avx2.
using Isa = mivo::Isa;
using mivo::IsaName;

// The best level this CPU runs.
Isa CpuIsa();
// The kernels of a level (each routine's best variant at or below it); the level must not
// exceed CpuIsa().
Kernels KernelsFor(Isa isa);
// The level the public functions use: CpuIsa(), lowered by MIVO_VIDEO_ISA
// (reference, sse2, ssse3 or avx2) when that is set. Chosen once.
Isa ActiveIsa();
// Test hook: makes the public functions use this level (not above CpuIsa()).
void ForceIsa(Isa isa);

// Reference kernels: the definition every variant is compared against.
void Yuy2ToYv12Ref(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void UyvyToYv12Ref(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void ScalePlaneRef(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);
void Median3x3LumaRef(const uint8_t* src, uint8_t* dst, int w, int h);

// Reference pieces: the plane loops (planar_plane_loops.h) hand them the columns a variant's
// row leaves. Pixel pairs [p0, p1) of the source row pair a (row r) and b (row r + 1).
using RowPairRefFn = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                              uint8_t* secondChroma, int p0, int p1);
void Yuy2RowPairRef(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                    uint8_t* secondChroma, int p0, int p1);
void UyvyRowPairRef(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                    uint8_t* secondChroma, int p0, int p1);
// Destination columns [x0, x1) of one row, the running sum resumed at x0 * stepX.
void ScaleRowRef(const uint8_t* srcRow, uint8_t* dstRow, int32_t stepX, int x0, int x1);
// Columns [x0, x1) of every row.
void MedianColumnsRef(const uint8_t* src, uint8_t* dst, int w, int h, int x0, int x1);

// Byte offset of row r of a source whose rows are stride bytes apart.
static inline ptrdiff_t RowOffset(int r, int stride) { return static_cast<ptrdiff_t>(r) * stride; }

// The scaler's fixed-point steps: size * 32767 / newSize, truncated.
static inline int32_t ScaleStep(int srcSize, int dstSize) { return srcSize * 32767 / dstSize; }

// Halving (source twice the destination) samples columns 0, 1, 3, 5, …: 2x − 1 for x ≥ 1, up to
// x = 16384; beyond that the running sum falls one more column short.
constexpr int32_t kHalvingStep = 2 * 32767;
constexpr int kHalvingMaxWidth = 16385;
static inline bool IsHalving(int32_t stepX, int dstW) { return stepX == kHalvingStep && dstW <= kHalvingMaxWidth; }
// Halving reads every second source row, which the hardware prefetcher follows poorly; asking
// for the rows a few ahead measured about a tenth faster at 640 x 480 -> 320 x 240.
constexpr int kPrefetchRowsAhead = 4;
static inline void PrefetchRow(const uint8_t* row, int bytes) {
  for (int i = 0; i < bytes; i += 64) __builtin_prefetch(row + i);
}

#if defined(MIVO_VIDEO_X86)
// The SSE2 row pairs, which the AVX2 rows hand pictures narrower than their step to: pixel pairs
// [0, n) of the row pair, n = pairs, or 0 when pairs is below the step.
int Yuy2RowPairSse2(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                    uint8_t* secondChroma, int pairs);
int UyvyRowPairSse2(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                    uint8_t* secondChroma, int pairs);

void Yuy2ToYv12Sse2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void UyvyToYv12Sse2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void ScalePlaneSse2(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);
void Median3x3LumaSse2(const uint8_t* src, uint8_t* dst, int w, int h);

void ScalePlaneSsse3(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);

void Yuy2ToYv12Avx2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void UyvyToYv12Avx2(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void ScalePlaneAvx2(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);
void Median3x3LumaAvx2(const uint8_t* src, uint8_t* dst, int w, int h);
#endif

}  // namespace mivo::planar
