// One random state sequence of one filter: our source, the filter, and downstream either our
// sink or the platform's Sample Grabber and Null Renderer, in the platform's graph manager. The
// graph is paused, run and stopped through IMediaControl; flushes go out from our source's pin as
// a seeking thread's would, new segments, end of stream and samples on the source's streaming
// thread; pins are disconnected and reconnected (refused while not stopped); settings change on
// a second thread. Every call is a step named to the watchdog; a last, clean run must deliver the
// whole stream, and once everything is released no object may be left.
#pragma once
#include <cstdint>
#include <string>

#include "sequence_figures.h"
#include "sequence_filters.h"
#include "step_watchdog.h"

namespace mivo_test {

enum class Downstream { TestSink, Platform };
// Even sequences end in our sink, odd ones in the platform's filters.
inline Downstream DownstreamOf(int index) { return index % 2 ? Downstream::Platform : Downstream::TestSink; }

constexpr int kFewestSteps = 20, kMostSteps = 60;

// False with *failure naming the filter, seed, sequence, step and broken rule; a hang or a crash
// ends the process through the watchdog, naming the step under way.
bool RunStateSequence(const SequenceFilter& filter, uint64_t runSeed, int index, StepWatchdog& watchdog,
                      SequenceFigures* figures, std::string* failure);

// Every call and its result on standard error, for a sequence replayed alone.
void TraceSequenceSteps(bool on);

}  // namespace mivo_test
