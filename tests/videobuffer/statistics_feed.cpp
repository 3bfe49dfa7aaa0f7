// The video buffer filter in the statistics reader tests: each frame out as its picture, up to the pacer's
// cap of copies and one queued in flight.
#include "statistics_feed.h"

#include "video_buffer_record.h"

namespace mivo_test {

namespace {

constexpr LONGLONG kOutputPicture = 320 * 240 * 3 / 2;

}  // namespace

OwnFeed OwnFeedRows_videobuffer() {
  return {mivo::kVideoBufferFilterRecord.clsid,
          Feed{VideoType(MEDIASUBTYPE_YUY2, kFeedFrameWidth, kFeedFrameHeight, 400000), kFeedYuy2Bytes, kOutputPicture,
               400000, kFeedMaxCopies + 1},
          nullptr};
}

}  // namespace mivo_test
