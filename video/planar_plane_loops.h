// The plane loops every variant runs under. A variant supplies only what it does to one row (one
// row pair for the conversions, one column strip for the median); the columns its row leaves go
// to the reference row once. Included by the reference and each instruction-set file, so every
// copy is compiled for that file's set only (internal linkage).
#pragma once

#include <cstring>

#include "planar_kernels.h"

namespace mivo::planar {
namespace {

// Packed row pairs into the planar picture: row(a, b, lumaA, lumaB, first, second, pairs)
// converts pixel pairs [0, n) of source rows r and r + 1 and returns n; the reference row pair
// does [n, pairs).
template <RowPairRefFn kEdge, typename RowPair>
[[gnu::always_inline]] inline void ConvertPlanes(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H,
                                                 RowPair row) {
  const int pairs = W / 2;
  const int q = W * H / 4;
  for (int r = 0; r < H; r += 2) {
    const uint8_t* a = src + RowOffset(r, srcStride);
    const uint8_t* b = a + srcStride;
    uint8_t* lumaA = dst + RowOffset(r, W);
    uint8_t* lumaB = lumaA + W;
    uint8_t* first = dst + 4 * q + RowOffset(r / 2, pairs);
    uint8_t* second = dst + 5 * q + RowOffset(r / 2, pairs);
    const int done = row(a, b, lumaA, lumaB, first, second, pairs);
    if (done < pairs) kEdge(a, b, lumaA, lumaB, first, second, done, pairs);
  }
}

// A row that samples the same source row as the one above is that row again. 16 bytes a step,
// the last step overlapping the one before it; the rows are dstW apart, so never overlap.
inline void CopyRow(uint8_t* d, const uint8_t* above, int dstW) {
  if (dstW < 16) {
    std::memcpy(d, above, dstW);
    return;
  }
  for (int x = 0; x < dstW; x += 16)
    std::memcpy(d + (x < dstW - 16 ? x : dstW - 16), above + (x < dstW - 16 ? x : dstW - 16), 16);
}

// The scaler's rows: row(srcRow, dstRow) writes destination columns [0, n) and returns n; the
// reference row does [n, dstW). kPrefetch asks for the source row kPrefetchRowsAhead further on
// (the halving rows, which read every second row).
template <bool kPrefetch, typename Row>
[[gnu::always_inline]] inline void ScaleRows(const uint8_t* src, int srcStride, int srcW, uint8_t* dst, int dstW,
                                             int dstH, int32_t stepX, int32_t stepY, Row row) {
  int previous = -1;
  uint8_t* d = dst;
  for (int y = 0; y < dstH; ++y, d += dstW) {
    const int sy = (y * stepY) >> 15;
    if (kPrefetch && y + kPrefetchRowsAhead < dstH)
      PrefetchRow(src + RowOffset(((y + kPrefetchRowsAhead) * stepY) >> 15, srcStride), srcW);
    if (sy == previous) {
      CopyRow(d, d - dstW, dstW);
    } else {
      const uint8_t* s = src + RowOffset(sy, srcStride);
      const int done = row(s, d);
      if (done < dstW) ScaleRowRef(s, d, stepX, done, dstW);
    }
    previous = sy;
  }
}

// The median's interior columns 1 .. w-2 as strips of kStrip columns, strip(x) for the strip
// from x, the last overlapping the one before it; columns 0 and w-1 by the reference. w >= kStrip + 2.
template <int kStrip, typename Strip>
inline void MedianStrips(const uint8_t* src, uint8_t* dst, int w, int h, Strip strip) {
  MedianColumnsRef(src, dst, w, h, 0, 1);
  MedianColumnsRef(src, dst, w, h, w - 1, w);
  for (int x = 1;; x += kStrip) {
    if (x > w - 1 - kStrip) x = w - 1 - kStrip;
    strip(x);
    if (x == w - 1 - kStrip) break;
  }
}

}  // namespace
}  // namespace mivo::planar
