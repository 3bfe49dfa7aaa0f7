/*
 * Answers each query from its own snapshot of the filter's statistics, so figures from two calls
 * may belong to different moments while streaming.
 */
#include "dropped_frames.h"

#include <climits>

namespace {

// Counters are 64-bit but the interface returns a 32-bit long: 3000000000 comes back as
// 2147483647.
long Clamped(LONGLONG n) { return n > LONG_MAX ? LONG_MAX : static_cast<long>(n); }

}  // namespace

STDMETHODIMP CDroppedFramesReport::GetNumDropped(long* plDropped) {
  if (!plDropped) return E_POINTER;
  const MIVO_STATISTICS s = m_statistics.Snapshot();
  LONGLONG dropped = 0;
  for (LONGLONG n : s.stream.notDelivered) dropped += n;
  *plDropped = Clamped(dropped);
  return S_OK;
}

STDMETHODIMP CDroppedFramesReport::GetNumNotDropped(long* plNotDropped) {
  if (!plNotDropped) return E_POINTER;
  *plNotDropped = Clamped(m_statistics.Snapshot().stream.samplesOut);
  return S_OK;
}

STDMETHODIMP CDroppedFramesReport::GetDroppedInfo(long lSize, long* plArray, long* plNumCopied) {
  if (lSize <= 0) return E_INVALIDARG;
  if (!plArray || !plNumCopied) return E_POINTER;
  const MIVO_PACER_STATISTICS pacer = m_statistics.Snapshot().pacer;
  // The smallest of frames dropped, numbers kept and caller's room: 5 drops, all kept, with room
  // for 3 copies the first 3.
  LONGLONG kept = pacer.framesDropped < MIVO_DROPPED_FRAMES_KEPT ? pacer.framesDropped : MIVO_DROPPED_FRAMES_KEPT;
  if (kept > lSize) kept = lSize;
  for (LONGLONG i = 0; i < kept; ++i) plArray[i] = pacer.droppedFrameNumbers[i];
  *plNumCopied = static_cast<long>(kept);
  return S_OK;
}

STDMETHODIMP CDroppedFramesReport::GetAverageFrameSize(long* plAverageSize) {
  if (!plAverageSize) return E_POINTER;
  // Bytes and samples come from one snapshot; the division truncates, so 1000 bytes over 3 samples
  // give 333.
  const MIVO_STREAM_STATISTICS s = m_statistics.Snapshot().stream;
  *plAverageSize = s.samplesOut > 0 ? Clamped(s.bytesOut / s.samplesOut) : 0;
  return S_OK;
}
