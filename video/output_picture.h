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

// An input picture as its header describes it. YUV pictures are top-down whatever the sign of
// the header's height, so the height is kept made positive and the rows keep their order.
struct InputPicture {
  int width = 0;
  int height = 0;
  uint32_t fourcc = 0;
};

// Null when the header describes a picture the routines cannot convert or scale to the output:
// a compression other than the three, a size that is zero, odd or too large.
bool ReadInputPicture(int32_t biWidth, int32_t biHeight, uint32_t biCompression, InputPicture* picture);

// Bytes one input frame occupies in a sample: 2*W*H packed, W*H*3/2 planar.
size_t InputFrameBytes(const InputPicture& picture);
// Bytes of the 4:2:0 picture at input size that packed input is converted into.
size_t ConvertBufferBytes(const InputPicture& picture);

// Converts and scales one input frame into frame (kOutputFrameBytes). convert holds at least
// ConvertBufferBytes. False, with nothing read or written, when the frame's bytes (length) are
// fewer than the picture needs.
bool PrepareOutputPicture(const uint8_t* source, size_t length, const InputPicture& picture, uint8_t* convert,
                          uint8_t* frame);

// One output copy: the median-filtered luma of frame, its chroma unchanged.
void FilterOutputPicture(const uint8_t* frame, uint8_t* output);

}  // namespace mivo
