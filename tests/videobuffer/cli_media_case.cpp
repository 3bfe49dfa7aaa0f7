// The video buffer filter on the real media through mivograph: video paced to 15 fps from faster sources.
#include "cli_media_case.h"

namespace mivo_test {

CliMediaCase CliMediaCaseRows_videobuffer() { return {"VideoBufferFilter", true, false, SamplesOut::Fewer}; }

}  // namespace mivo_test
