// The video buffer filter's picture work on top of the planar routines: which input pictures it
// takes, how many bytes one occupies, and how one becomes the filtered 320 x 240 YV12 output.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mivo {

constexpr int kOutputWidth = 320;
constexpr int kOutputHeight = 240;
constexpr int kOutputBitCount = 12;
constexpr size_t kOutputFrameBytes = 115200;  // 320 * 240 * 3 / 2
constexpr size_t kOutputLumaBytes = 76800;

constexpr uint32_t kFourccYv12 = 0x32315659;  // "YV12"
constexpr uint32_t kFourccYuy2 = 0x32595559;  // "YUY2"
constexpr uint32_t kFourccUyvy = 0x59565955;  // "UYVY"

// The fields of a video format block that say how a picture lies in a sample: its
// BITMAPINFOHEADER's and its rcSource (all zero, or any empty rectangle: the whole picture).
struct VideoFormat {
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;  // 0: not stated
  int32_t sourceLeft = 0, sourceTop = 0, sourceRight = 0, sourceBottom = 0;
};

// An input picture as it lies in a sample. YUV pictures are top-down whatever the sign of the
// header's height, so the height is kept made positive and the rows keep their order.
//
// width x height is the visible picture (rcSource, or the whole picture). Each plane's first
// visible byte lies offset[i] bytes into the sample and its rows are stride[i] bytes apart:
// luma, V, U for YV12; packed frames use plane 0 only. frameBytes is what a sample must hold.
struct InputPicture {
  int width = 0;
  int height = 0;
  uint32_t fourcc = 0;
  size_t offset[3] = {};
  int stride[3] = {};
  size_t frameBytes = 0;
};

// The layout of the pictures a format block describes, or false, with picture untouched, when
// the routines cannot read them or the block does not explain where their rows lie:
// - The rows are biWidth pixels (the stride, when rcSource is narrower: the picture is rcSource,
//   its left and top even, inside the rows); chroma rows of YV12 are biWidth / 2.
// - biSizeImage 0 or the size of those rows with no gap: rows with no gap. biSizeImage the size
//   with each plane's rows padded to a multiple of 4 bytes (as decoders lay out widths such as
//   642, whose chroma rows of 321 become 324): rows so padded. Any other biSizeImage: false.
// - Also false for a compression other than the three, or sizes that are zero, odd or too large.
bool ReadInputLayout(const VideoFormat& format, InputPicture* picture);
// The same for a header alone: the whole picture, rows with no gap.
bool ReadInputPicture(int32_t biWidth, int32_t biHeight, uint32_t biCompression, InputPicture* picture);

// Bytes one input frame occupies in a sample (frameBytes): 2*W*H packed, W*H*3/2 planar with
// rows of no gap.
size_t InputFrameBytes(const InputPicture& picture);
// Bytes of the 4:2:0 picture at the visible size that packed input is converted into.
size_t ConvertBufferBytes(const InputPicture& picture);

// Converts and scales one input frame into frame (kOutputFrameBytes). convert holds at least
// ConvertBufferBytes. False, with nothing read or written, when the frame's bytes (length) are
// fewer than the picture needs.
bool PrepareOutputPicture(const uint8_t* source, size_t length, const InputPicture& picture, uint8_t* convert,
                          uint8_t* frame);

// One output copy: the median-filtered luma of frame, its chroma unchanged.
void FilterOutputPicture(const uint8_t* frame, uint8_t* output);

}  // namespace mivo
