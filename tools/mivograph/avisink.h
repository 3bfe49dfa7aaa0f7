// avisink: one AVI file from every branch that goes into it, a stream per input pin, written by
// the platform-free AVI writer (avi/) through a Win32 file.
#pragma once
#include "streams.h"

#include <memory>
#include <string>

#include "exact_time.h"
#include "sink_filter.h"

namespace mivograph {

struct AviSinkOptions {
  Rational fps{0, 1};                // num 0: each video stream's rate from its AvgTimePerFrame
  unsigned long long riffLimit = 0;  // 0: the writer's own (1 GiB); tests make it small
  long long failAfter = -1;          // a test's failing disk: appends past this many bytes fail
};

// Opens (creates) the file; throws a runtime Failure naming the path and the Win32 error.
std::unique_ptr<mivo::SinkConsumer> MakeAviWriter(const std::string& path, const AviSinkOptions& options);

}  // namespace mivograph
