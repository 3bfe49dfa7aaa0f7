// What one element of a running graph has seen, read by the runner's progress lines and summary.
#pragma once
#include "stream_stats.h"

namespace mivograph {

using ElementStats = mivo::StreamStats;

}  // namespace mivograph
