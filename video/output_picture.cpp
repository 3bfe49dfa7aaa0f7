/*
 * Turns one input frame into the fixed-size output in two stages. ReadInputPicture must accept the
 * header first, since the buffer sizes and conversions depend on its result. PrepareOutputPicture
 * then brings the frame to planar form and output size, and FilterOutputPicture makes a filtered
 * copy from that without changing it.
 */
#include "output_picture.h"

#include <cstring>

#include "planar.h"

namespace mivo {

bool ReadInputPicture(int32_t biWidth, int32_t biHeight, uint32_t biCompression, InputPicture* picture) {
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (biHeight == INT32_MIN) return false;
  InputPicture p;
  p.width = biWidth;
  p.height = biHeight < 0 ? -biHeight : biHeight;
  p.fourcc = biCompression;
  bool accepted = ScaleYv12Accepts(p.width, p.height, kOutputWidth, kOutputHeight);
  if (p.fourcc == kFourccYuy2 || p.fourcc == kFourccUyvy) {
    accepted = accepted && PackedToYv12Accepts(p.width, p.height);
  } else if (p.fourcc != kFourccYv12) {
    accepted = false;
  }
  // The caller's picture is left as it was when the header is refused.
  if (accepted) *picture = p;
  return accepted;
}

size_t InputFrameBytes(const InputPicture& picture) {
  return picture.fourcc == kFourccYv12 ? Yv12PictureBytes(picture.width, picture.height)
                                       : PackedFrameBytes(picture.width, picture.height);
}

size_t ConvertBufferBytes(const InputPicture& picture) { return Yv12PictureBytes(picture.width, picture.height); }

bool PrepareOutputPicture(const uint8_t* source, size_t length, const InputPicture& picture, uint8_t* convert,
                          uint8_t* frame) {
  const size_t needed = InputFrameBytes(picture);
  if (needed == 0 || length < needed) return false;
  // YV12 input is used in place, so convert is touched only for packed input.
  const uint8_t* planar = source;
  if (picture.fourcc == kFourccYuy2) {
    Yuy2ToYv12(source, convert, picture.width, picture.height);
    planar = convert;
  } else if (picture.fourcc == kFourccUyvy) {
    UyvyToYv12(source, convert, picture.width, picture.height);
    planar = convert;
  }
  // The scaler resamples even at equal sizes; a picture already at the output size is copied.
  if (picture.width == kOutputWidth && picture.height == kOutputHeight) {
    memcpy(frame, planar, kOutputFrameBytes);
  } else {
    ScaleYv12(planar, picture.width, picture.height, frame, kOutputWidth, kOutputHeight);
  }
  return true;
}

void FilterOutputPicture(const uint8_t* frame, uint8_t* output) {
  Median3x3Luma(frame, output, kOutputWidth, kOutputHeight);
  // Both chroma planes follow the luma, so one copy of 115200 - 76800 = 38400 bytes covers them.
  memcpy(output + kOutputLumaBytes, frame + kOutputLumaBytes, kOutputFrameBytes - kOutputLumaBytes);
}

}  // namespace mivo
