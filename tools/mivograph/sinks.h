// What the host's sinks do with a stream: WAV and YUV4MPEG2 writers, raw payload with a CSV
// log of every sample, and discard. Each takes a file that is already open.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "exact_time.h"
#include "sink_filter.h"

namespace mivograph {

using mivo::SinkConsumer;

std::unique_ptr<SinkConsumer> MakeWavWriter(FILE* file);
// Either file may be null: no payload, or no log.
std::unique_ptr<SinkConsumer> MakeRawWriter(FILE* payload, FILE* log);
// fps with num 0: the rate follows the connection's AvgTimePerFrame.
std::unique_ptr<SinkConsumer> MakeY4mWriter(FILE* file, Rational fps);
std::unique_ptr<SinkConsumer> MakeDiscard();

// The bytes a sample holds: its pointer and actual length. A length that is negative or runs
// past the buffer (an upstream filter's claim) fails with the reason, so no sink reads beyond it.
HRESULT SampleBytes(IMediaSample* sample, BYTE** data, long* length, std::string* error);

// "F30:1" style frame rate for a frame duration in 100-ns units: the common rational whose
// frame duration rounds down to it, else 10000000:duration.
void FrameRateOfDuration(long long duration, unsigned long long* num, unsigned long long* den);

}  // namespace mivograph
