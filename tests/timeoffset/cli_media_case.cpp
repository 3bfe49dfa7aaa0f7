// The time offset filter on the real media through mivograph: video and audio, one sample out per sample in.
#include "cli_media_case.h"

namespace mivo_test {

CliMediaCase CliMediaCaseRows_timeoffset() { return {"TimeOffset", true, true, SamplesOut::OnePerIn}; }

}  // namespace mivo_test
