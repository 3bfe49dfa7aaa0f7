// The audio resampler on the real media through mivograph: audio, one block out per block in (more
// channels are mixed down).
#include "cli_media_case.h"

namespace mivo_test {

CliMediaCase CliMediaCaseRows_audioresample() { return {"AudioResample", false, true, SamplesOut::OnePerIn}; }

}  // namespace mivo_test
