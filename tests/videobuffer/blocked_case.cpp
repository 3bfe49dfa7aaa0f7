// The video buffer filter stuck behind its full pool while its pages read and write its settings.
#include "blocked_case.h"

#include "video_buffer_record.h"

namespace mivo_test {

OwnBlockedCases BlockedCaseRows_videobuffer() {
  return {mivo::kVideoBufferFilterRecord.clsid,
          {{"video buffer filter, pool full", Stuck::InReceive, 5, nullptr}},
          CallBufferControls};
}

}  // namespace mivo_test
