// The video buffer filter in the platform graph cases: paced to its 15 fps, each kept frame as its
// picture.
#include "platform_case_rows.h"

#include "video_buffer_record.h"

namespace mivo_test {

OwnOutput OwnOutputRows_videobuffer() {
  return {mivo::kVideoBufferFilterRecord.clsid, Output::PacedPictures, nullptr, 0};
}

}  // namespace mivo_test
