// The byte arithmetic of cutting PCM audio at time zero, free of any platform type.
#pragma once
#include <cstdint>

namespace mivo {

// Bytes of a sample that lie before zero when it starts at startTime (< 0, 100-ns units),
// rounded down to whole blocks (blockAlign > 0). Computed in 64 bits throughout: a product too
// large for 64 bits means more bytes lie before zero than any sample holds, so INT64_MAX.
int64_t PcmBytesBeforeZero(int64_t startTime, uint32_t avgBytesPerSec, uint16_t blockAlign);

// Stop time of remain bytes that start at zero (avgBytesPerSec > 0).
int64_t PcmDurationOf(int32_t remain, uint32_t avgBytesPerSec);

}  // namespace mivo
