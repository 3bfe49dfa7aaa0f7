/*
 * Works out where the rows of a described picture lie, then turns samples of it into 320 x 240
 * YV12 frames. ReadInputLayout checks the format and sizes once and leaves the result in an
 * InputPicture; ReadInputPicture takes the same path with default fields. PrepareOutputPicture
 * relies on that description for each sample and tests only the sample's length;
 * FilterOutputPicture then makes an output from the frame it filled. The functions share no state,
 * and the caller supplies the buffers.
 */
#include "output_picture.h"

#include <cstring>

#include "planar.h"

namespace mivo {

namespace {

constexpr int64_t kMaxBytes = INT32_MAX;

int64_t RoundUpTo4(int64_t v) { return (v + 3) / 4 * 4; }

// Row strides in bytes, per plane (luma and both chroma for YV12; the packed row otherwise).
struct Strides {
  int64_t luma;
  int64_t chroma;  // YV12 only
};

// Fits 64 bits for the sizes ReadInputLayout passes in: at worst 2 * (2^31 - 2) bytes a row times
// 2^31 - 2 rows, just under 2^63.
int64_t LayoutBytes(bool planar, const Strides& s, int64_t rows) {
  return planar ? s.luma * rows + 2 * s.chroma * (rows / 2) : s.luma * rows;
}

// Each plane's first visible byte and stride: YV12 planes follow one another in the order
// luma, V, U, each as many rows as the picture's rows (chroma half of them).
void PlaceRows(bool planar, const Strides& s, int64_t rows, int64_t left, int64_t top, InputPicture* p) {
  if (!planar) {
    p->offset[0] = static_cast<size_t>(top * s.luma + 2 * left);
    p->stride[0] = static_cast<int>(s.luma);
    return;
  }
  const int64_t firstChroma = s.luma * rows;
  const int64_t secondChroma = firstChroma + s.chroma * (rows / 2);
  // The halves are exact because left and top are even. For 640 x 480 with no gaps and a rectangle
  // at (16, 8) this is 4 * 320 + 8 = 1288, so V starts at 307200 + 1288 and U at 384000 + 1288.
  const int64_t chromaOffset = top / 2 * s.chroma + left / 2;
  p->offset[0] = static_cast<size_t>(top * s.luma + left);
  p->offset[1] = static_cast<size_t>(firstChroma + chromaOffset);
  p->offset[2] = static_cast<size_t>(secondChroma + chromaOffset);
  p->stride[0] = static_cast<int>(s.luma);
  p->stride[1] = p->stride[2] = static_cast<int>(s.chroma);
}

}  // namespace

bool ReadInputLayout(const VideoFormat& f, InputPicture* picture) {
  const bool planar = f.biCompression == kFourccYv12;
  const bool packed = f.biCompression == kFourccYuy2 || f.biCompression == kFourccUyvy;
  if (!planar && !packed) return false;
  if (f.biHeight == INT32_MIN) return false;
  const int64_t rowPixels = f.biWidth;
  const int64_t rows = f.biHeight < 0 ? -int64_t{f.biHeight} : f.biHeight;
  // Odd rows would put chroma between pixels; the visible picture is held to even sizes below.
  if (rowPixels <= 0 || rows <= 0 || rowPixels % 2 != 0 || rows % 2 != 0) return false;

  int64_t left = 0, top = 0, width = rowPixels, height = rows;
  if (f.sourceRight > f.sourceLeft && f.sourceBottom > f.sourceTop) {
    if (f.sourceLeft < 0 || f.sourceTop < 0 || f.sourceRight > rowPixels || f.sourceBottom > rows) return false;
    // An odd left or top would start a chroma sample between two pixels.
    if (f.sourceLeft % 2 != 0 || f.sourceTop % 2 != 0) return false;
    left = f.sourceLeft;
    top = f.sourceTop;
    width = int64_t{f.sourceRight} - f.sourceLeft;
    height = int64_t{f.sourceBottom} - f.sourceTop;
  }

  const Strides tight = planar ? Strides{rowPixels, rowPixels / 2} : Strides{2 * rowPixels, 0};
  // Padding changes nothing for packed rows, as twice an even width is already a multiple of 4. A
  // 642 x 480 YV12 picture does differ: 462240 bytes tight, 464640 padded.
  const Strides padded =
      planar ? Strides{RoundUpTo4(rowPixels), RoundUpTo4(rowPixels / 2)} : Strides{RoundUpTo4(2 * rowPixels), 0};
  Strides strides;
  if (f.biSizeImage == 0 || f.biSizeImage == LayoutBytes(planar, tight, rows)) {
    strides = tight;
  } else if (f.biSizeImage == LayoutBytes(planar, padded, rows)) {
    strides = padded;
  } else {
    return false;
  }
  const int64_t frameBytes = LayoutBytes(planar, strides, rows);
  // Has to pass before anything is narrowed: no stride exceeds frameBytes, so this bound makes the
  // int casts in PlaceRows lossless.
  if (frameBytes > kMaxBytes) return false;

  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Also refuses a rectangle of odd width or height, since only its left and top were tested for
  // evenness above.
  if (!ScaleYv12Accepts(w, h, kOutputWidth, kOutputHeight)) return false;
  if (packed && !PackedToYv12Accepts(w, h)) return false;

  InputPicture p;
  p.width = w;
  p.height = h;
  p.fourcc = f.biCompression;
  p.frameBytes = static_cast<size_t>(frameBytes);
  PlaceRows(planar, strides, rows, left, top, &p);
  *picture = p;
  return true;
}

bool ReadInputPicture(int32_t biWidth, int32_t biHeight, uint32_t biCompression, InputPicture* picture) {
  VideoFormat format;
  format.biWidth = biWidth;
  format.biHeight = biHeight;
  format.biCompression = biCompression;
  // biSizeImage and the rectangle keep their zero defaults, which select tight rows and the whole
  // picture.
  return ReadInputLayout(format, picture);
}

size_t InputFrameBytes(const InputPicture& picture) { return picture.frameBytes; }

size_t ConvertBufferBytes(const InputPicture& picture) { return Yv12PictureBytes(picture.width, picture.height); }

namespace {

void CopyPlane(const uint8_t* src, int stride, uint8_t* dst, int w, int h) {
  for (int y = 0; y < h; ++y)
    std::memcpy(dst + static_cast<size_t>(y) * w, src + static_cast<ptrdiff_t>(y) * stride, w);
}

}  // namespace

bool PrepareOutputPicture(const uint8_t* source, size_t length, const InputPicture& picture, uint8_t* convert,
                          uint8_t* frame) {
  // A default-constructed InputPicture has frameBytes 0; without the first test it would pass for
  // a sample of any length.
  if (picture.frameBytes == 0 || length < picture.frameBytes) return false;
  const int W = picture.width, H = picture.height;
  Yv12Source planes;
  if (picture.fourcc == kFourccYv12) {
    // YV12 is read where it lies in the sample, so convert stays untouched on this path.
    planes = Yv12Source{{source + picture.offset[0], source + picture.offset[1], source + picture.offset[2]},
                        {picture.stride[0], picture.stride[1], picture.stride[2]}};
  } else {
    (picture.fourcc == kFourccYuy2 ? Yuy2ToYv12 : UyvyToYv12)(source + picture.offset[0], picture.stride[0], convert, W,
                                                              H);
    planes = PackedYv12(convert, W, H);
  }
  // The scaler resamples even at equal sizes; a picture already at the output size is copied.
  if (W == kOutputWidth && H == kOutputHeight) {
    CopyPlane(planes.plane[0], planes.stride[0], frame, W, H);
    CopyPlane(planes.plane[1], planes.stride[1], frame + kOutputLumaBytes, W / 2, H / 2);
    // U follows 76800 luma and 19200 V bytes: 76800 * 5 / 4 = 96000.
    CopyPlane(planes.plane[2], planes.stride[2], frame + kOutputLumaBytes * 5 / 4, W / 2, H / 2);
  } else {
    ScaleYv12(planes, W, H, frame, kOutputWidth, kOutputHeight);
  }
  return true;
}

void FilterOutputPicture(const uint8_t* frame, uint8_t* output) {
  Median3x3Luma(frame, output, kOutputWidth, kOutputHeight);
  // Both chroma planes go across in one copy of 38400 bytes, as they lie back to back after the
  // luma.
  memcpy(output + kOutputLumaBytes, frame + kOutputLumaBytes, kOutputFrameBytes - kOutputLumaBytes);
}

}  // namespace mivo
