// The frame eater's hostile input: every subtype it accepts, and the good frame passes unchanged.
#include "hostile_own.h"

#include "frame_eater_record.h"
#include "streams.h"

namespace mivo_test {

HostileOwn HostileOwnRows_frameeater() {
  return {mivo::kFrameEaterRecord.clsid,
          {MEDIASUBTYPE_YUYV, MEDIASUBTYPE_IYUV, MEDIASUBTYPE_YVU9, MEDIASUBTYPE_Y411, MEDIASUBTYPE_Y41P,
           MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY, MEDIASUBTYPE_YV12, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32,
           MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_ARGB32},
          Unchanged};
}

}  // namespace mivo_test
