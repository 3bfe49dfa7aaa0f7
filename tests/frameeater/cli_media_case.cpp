// The frame eater on the real media through mivograph: video, paced, some frames out.
#include "cli_media_case.h"

namespace mivo_test {

CliMediaCase CliMediaCaseRows_frameeater() { return {"VideoFrameEater", true, false, SamplesOut::Some}; }

}  // namespace mivo_test
