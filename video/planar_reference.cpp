// The reference kernels: short and literal, the definition the variants must match.
#include "planar_kernels.h"
#include "planar_plane_loops.h"

namespace mivo::planar {
namespace {

// Computes the output one byte at a time in plain integer code. The packed conversion comes in two
// shapes that must give the same bytes: a whole-frame walk with cursors, and RowPair, which
// handles a range of pixel pairs by index. Scaling and the median have one range routine each,
// which the whole-plane kernel calls with the full width. Sizes are taken as already accepted.
inline uint8_t Average(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Orders a and b, then clamps c between them: 9, 7, 5 gives lo 7 and hi 9, so c is raised to 7.
inline uint8_t Median3(uint8_t a, uint8_t b, uint8_t c) {
  const uint8_t lo = a < b ? a : b;
  const uint8_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Byte positions inside a 4-byte group of two pixels.
struct PackedLayout {
  int yLeft, u, yRight, v;
};
constexpr PackedLayout kYuy2{0, 1, 2, 3};
constexpr PackedLayout kUyvy{1, 0, 3, 2};

// The pointers are row starts, not the position of p0. Pair 3 reads bytes 12 to 15 and writes luma
// 6 and 7 and chroma 3.
template <const PackedLayout& L>
void RowPair(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
             uint8_t* secondChroma, int p0, int p1) {
  for (int p = p0; p < p1; ++p) {
    const uint8_t* ga = a + 4 * p;
    const uint8_t* gb = b + 4 * p;
    lumaA[2 * p] = ga[L.yLeft];
    lumaA[2 * p + 1] = ga[L.yRight];
    lumaB[2 * p] = gb[L.yLeft];
    lumaB[2 * p + 1] = gb[L.yRight];
    firstChroma[p] = Average(ga[L.v], gb[L.v]);
    secondChroma[p] = Average(ga[L.u], gb[L.u]);
  }
}

}  // namespace

// The plane loops with no row of their own: every column goes to the reference row.
constexpr auto kNoColumns = [](auto&&...) { return 0; };

void Yuy2ToYv12Ref(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  ConvertPlanes<Yuy2RowPairRef>(src, srcStride, dst, W, H, kNoColumns);
}

void UyvyToYv12Ref(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H) {
  ConvertPlanes<UyvyRowPairRef>(src, srcStride, dst, W, H, kNoColumns);
}

void Yuy2RowPairRef(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                    uint8_t* secondChroma, int p0, int p1) {
  RowPair<kYuy2>(a, b, lumaA, lumaB, firstChroma, secondChroma, p0, p1);
}

void UyvyRowPairRef(const uint8_t* a, const uint8_t* b, uint8_t* lumaA, uint8_t* lumaB, uint8_t* firstChroma,
                    uint8_t* secondChroma, int p0, int p1) {
  RowPair<kUyvy>(a, b, lumaA, lumaB, firstChroma, secondChroma, p0, p1);
}

// The SSE2 scaler's row outside halving. Its loop is a few bytes: started on a 64-byte boundary it
// never straddles one, which measured 5-10 % faster than where the linker happened to put it.
[[gnu::aligned(64)]] void ScaleRowRef(const uint8_t* srcRow, uint8_t* dstRow, int32_t stepX, int x0, int x1) {
  int32_t sx = x0 * stepX;
  for (int x = x0; x < x1; ++x) {
    dstRow[x] = srcRow[sx >> 15];
    sx += stepX;
  }
}

void ScalePlaneRef(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  ScaleRows<false>(src, srcStride, srcW, dst, dstW, dstH, ScaleStep(srcW, dstW), ScaleStep(srcH, dstH), kNoColumns);
}

void MedianColumnsRef(const uint8_t* src, uint8_t* dst, int w, int h, int x0, int x1) {
  for (int y = 0; y < h; ++y) {
    for (int x = x0; x < x1; ++x) {
      // At a side edge the pixel stands in for its missing neighbour, so the row median there is
      // the pixel itself. Clamping rows likewise makes the top and bottom rows come out as their
      // own row medians.
      const int xl = Clamp(x - 1, 0, w - 1);
      const int xr = Clamp(x + 1, 0, w - 1);
      uint8_t rowMedian[3];
      for (int k = 0; k < 3; ++k) {
        const uint8_t* row = src + Clamp(y - 1 + k, 0, h - 1) * w;
        rowMedian[k] = Median3(row[xl], row[x], row[xr]);
      }
      dst[y * w + x] = Median3(rowMedian[0], rowMedian[1], rowMedian[2]);
    }
  }
}

void Median3x3LumaRef(const uint8_t* src, uint8_t* dst, int w, int h) { MedianColumnsRef(src, dst, w, h, 0, w); }

}  // namespace mivo::planar
