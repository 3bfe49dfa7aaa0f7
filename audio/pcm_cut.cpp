/*
 * Turns a negative start time into a count of whole blocks in bytes, and a byte count back into a
 * duration, in truncating integer arithmetic.
 */
#include "pcm_cut.h"

#include <limits>

namespace mivo {

int64_t PcmBytesBeforeZero(int64_t startTime, uint32_t avgBytesPerSec, uint16_t blockAlign) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // -startTime itself overflows for INT64_MIN.
  if (startTime == std::numeric_limits<int64_t>::min()) return kMax;
  const int64_t before = -startTime;
  const int64_t rate = static_cast<int64_t>(avgBytesPerSec);
  if (rate != 0 && before > kMax / rate) return kMax;
  // At 192000 bytes per second, a start of -5000000 gives 96000 bytes.
  const int64_t bytes = before * rate / 10000000;
  return bytes / blockAlign * blockAlign;
}

int64_t PcmDurationOf(int32_t remain, uint32_t avgBytesPerSec) {
  return static_cast<int64_t>(remain) * 10000000 / static_cast<int64_t>(avgBytesPerSec);
}

}  // namespace mivo
