// Picture routines for 8-bit YUV: packed 4:2:2 to planar 4:2:0, nearest-neighbour scaling
// and a 3 x 3 luma median. Plain functions over caller-owned buffers: no allocation, no state.
//
// A planar 4:2:0 picture of W x H (both even and positive) that these routines write is one
// buffer of W*H*3/2 bytes: luma (H rows of W), then the first chroma plane (V for YV12), then the
// second (U), each H/2 rows of W/2. Packed YUY2/UYVY frames are H rows of 2*W bytes.
//
// Sources are read as they lie in a decoder's buffer: every source row starts a stride (in bytes)
// after the one above it, at least the row's own bytes; a planar source names each plane's first
// byte and stride (Yv12Source). Chroma widths may be odd (642 wide: chroma 321).
//
// Each routine accepts only the sizes its *Accepts predicate allows; called with any other
// size it returns without reading or writing anything. Callers refuse such pictures up front.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

// Largest source width or height the scaler takes: beyond it size * 32767 overflows 32 bits.
constexpr int kScaleMaxSourceSide = 65538;

// Both predicates also require every byte count of the pictures involved to fit in a
// signed 32-bit size, the arithmetic the filters size their buffers with.
bool PackedToYv12Accepts(int W, int H);                          // Yuy2ToYv12, UyvyToYv12
bool ScalePlaneAccepts(int srcW, int srcH, int dstW, int dstH);  // any positive sizes
bool ScaleYv12Accepts(int srcW, int srcH, int dstW, int dstH);   // even positive sizes
bool Median3x3LumaAccepts(int w, int h);                         // any positive sizes
// A source stride the routines take for rows of rowBytes: at least rowBytes, and the last of
// rows rows ending within a signed 32-bit byte count.
bool SourceStrideAccepts(int stride, int rowBytes, int rows);

// A planar 4:2:0 source: the first byte of luma, first chroma and second chroma, and the stride
// of each plane's rows in bytes.
struct Yv12Source {
  const uint8_t* plane[3];
  int stride[3];
};
// The planes of a W x H picture laid out as the routines write it (rows with no gap).
Yv12Source PackedYv12(const uint8_t* picture, int W, int H);

// Byte counts to size buffers with; 0 when the size is not one a routine here takes.
size_t PackedFrameBytes(int W, int H);  // 2*W*H, W and H even and positive
size_t Yv12PictureBytes(int W, int H);  // W*H*3/2, W and H even and positive
size_t PlaneBytes(int w, int h);        // w*h, w and h positive

// The first chroma plane receives V, the second U. Chroma of each row pair is the average
// of the two rows, rounded half up.
// srcStride: bytes from one source row to the next (2*W for rows with no gap).
void Yuy2ToYv12(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);
void UyvyToYv12(const uint8_t* src, int srcStride, uint8_t* dst, int W, int H);

// Nearest neighbour with 15-bit steps (size * 32767 / newSize): a copy of one source byte per
// output byte, positions a little left of and above the exact ones. Equal sizes still resample.
// The source rows are srcStride bytes apart; the destination's have no gap.
void ScalePlane(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);
// Each of the three planes with ScalePlane (chroma at srcW/2 x srcH/2 to dstW/2 x dstH/2); the
// chroma planes keep their order. Source and destination must not overlap.
void ScaleYv12(const Yv12Source& src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);

// Median of the three horizontal 3-pixel medians of rows y-1, y, y+1, edges clamped.
// Source and destination are different buffers.
void Median3x3Luma(const uint8_t* src, uint8_t* dst, int w, int h);

}  // namespace mivo
