// The video buffer filter's hostile input: its planar and packed subtypes, and the good frame
// comes out as its picture.
#include "hostile_own.h"

#include "planar.h"
#include "streams.h"
#include "video_buffer_record.h"

namespace mivo_test {

namespace {

// The picture of a 64 x 48 YUY2 frame: converted, scaled to 320 x 240, luma median.
std::vector<uint8_t> VideoBufferPicture(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> planar(mivo::Yv12PictureBytes(64, 48)), scaled(mivo::Yv12PictureBytes(320, 240));
  mivo::Yuy2ToYv12(in.data(), 2 * 64, planar.data(), 64, 48);
  mivo::ScaleYv12(mivo::PackedYv12(planar.data(), 64, 48), 64, 48, scaled.data(), 320, 240);
  std::vector<uint8_t> out(scaled);
  mivo::Median3x3Luma(scaled.data(), out.data(), 320, 240);
  return out;
}

}  // namespace

HostileOwn HostileOwnRows_videobuffer() {
  return {mivo::kVideoBufferFilterRecord.clsid,
          {MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY},
          VideoBufferPicture};
}

}  // namespace mivo_test
