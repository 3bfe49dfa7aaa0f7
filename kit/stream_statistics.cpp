/*
 * Keeps a filter's counters in one MIVO_STATISTICS held by m_cell. The observer callbacks in the
 * header lead to the counting methods here, which change the counters through m_cell.Update, while
 * Get copies a snapshot out through m_cell.Read. Figures that belong together are changed in a
 * single Update, so a reader does not see half of an event. Calls on a sample and the arithmetic
 * on its length come before the Update, which has to stay short.
 */
#include "stream_statistics.h"

#include <vfwmsgs.h>

#include <cstring>

namespace {

// A stop time counts only together with a start time; the stop flag alone gives 0.
DWORD TimeFlags(DWORD sampleFlags) {
  DWORD flags = 0;
  if (sampleFlags & AM_SAMPLE_TIMEVALID) flags |= MIVO_TIME_START;
  if ((sampleFlags & AM_SAMPLE_TIMEVALID) && (sampleFlags & AM_SAMPLE_STOPVALID)) flags |= MIVO_TIME_STOP;
  return flags;
}

// The data length a sample really holds: never negative, never beyond its buffer.
LONGLONG HeldBytes(LONG actual, LONG size) {
  if (actual < 0) return 0;
  // An actual length of 5000 in a buffer of 4096 counts as 4096; a negative size counts as 0.
  return actual > size ? (size > 0 ? size : 0) : actual;
}

}  // namespace

CStreamStatistics::CStreamStatistics(DWORD parts) {
  m_cell.Update([parts](MIVO_STATISTICS& s) {
    s.cbSize = sizeof(MIVO_STATISTICS);
    s.parts = parts | MIVO_PART_STREAM;
  });
}

void CStreamStatistics::AddParts(DWORD parts) {
  m_cell.Update([parts](MIVO_STATISTICS& s) { s.parts |= parts; });
}

void CStreamStatistics::CountPacing(int copies, double lag) {
  m_cell.Update([&](MIVO_STATISTICS& s) {
    MIVO_PACER_STATISTICS& p = s.pacer;
    if (copies <= 0) {
      // framesPaced is read before its increment, so frame numbers count from zero: a first drop
      // at the third frame stores 2 in entry 0. Once the array is full, drops are still counted
      // but their numbers are not kept.
      if (p.framesDropped < MIVO_DROPPED_FRAMES_KEPT) {
        p.droppedFrameNumbers[p.framesDropped] = static_cast<LONG>(p.framesPaced);
      }
      ++p.framesDropped;
      ++s.stream.notDelivered[MIVO_DROPPED];
    } else {
      // The first copy is the frame itself, so 3 copies add 2 repeats.
      p.framesRepeated += copies - 1;
    }
    ++p.framesPaced;
    p.lastOffset = lag;
  });
}

void CStreamStatistics::Received(const AM_SAMPLE2_PROPERTIES& props) {
  const LONGLONG bytes = HeldBytes(props.lActual, props.cbBuffer);
  m_cell.Update([&](MIVO_STATISTICS& s) {
    MIVO_STREAM_STATISTICS& st = s.stream;
    ++st.samplesIn;
    st.bytesIn += bytes;
    if (props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) ++st.discontinuities;
    st.lastTimesIn = TimeFlags(props.dwSampleFlags);
    st.lastStartIn = (st.lastTimesIn & MIVO_TIME_START) ? props.tStart : 0;
    st.lastStopIn = (st.lastTimesIn & MIVO_TIME_STOP) ? props.tStop : 0;
  });
}

void CStreamStatistics::Delivered(IMediaSample* pSample) {
  const LONGLONG bytes = HeldBytes(pSample->GetActualDataLength(), pSample->GetSize());
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT hrTime = pSample->GetTime(&start, &stop);
  DWORD flags = 0;
  if (SUCCEEDED(hrTime)) flags |= MIVO_TIME_START;
  // GetTime also succeeds for a sample with a start but no stop, as VFW_S_NO_STOP_TIME; only S_OK
  // means both are set.
  if (hrTime == S_OK) flags |= MIVO_TIME_STOP;
  m_cell.Update([&](MIVO_STATISTICS& s) {
    MIVO_STREAM_STATISTICS& st = s.stream;
    ++st.samplesOut;
    st.bytesOut += bytes;
    st.lastTimesOut = flags;
    st.lastStartOut = (flags & MIVO_TIME_START) ? start : 0;
    st.lastStopOut = (flags & MIVO_TIME_STOP) ? stop : 0;
  });
}

void CStreamStatistics::NotDelivered(MIVO_NOT_DELIVERED_REASON reason, LONGLONG count) {
  // The reason indexes notDelivered, so a value outside the array must not get through.
  if (reason < 0 || reason >= MIVO_REASON_COUNT || count <= 0) return;
  m_cell.Update([reason, count](MIVO_STATISTICS& s) { s.stream.notDelivered[reason] += count; });
}

void CStreamStatistics::Counted(IMediaSample* pSample, HRESULT hrReceive) {
  // S_FALSE is a success code, yet here it counts as refused: only S_OK means the sample was
  // taken.
  if (hrReceive == S_OK) {
    Delivered(pSample);
  } else {
    NotDelivered(MIVO_REFUSED_DOWNSTREAM);
  }
}

void CStreamStatistics::RefusedOnArrival(MIVO_NOT_DELIVERED_REASON reason) {
  if (reason < 0 || reason >= MIVO_REASON_COUNT) return;
  m_cell.Update([reason](MIVO_STATISTICS& s) {
    ++s.stream.samplesIn;
    ++s.stream.notDelivered[reason];
  });
}

void CStreamStatistics::Discarded(LONGLONG samples, LONGLONG queuedNow) {
  m_cell.Update([samples, queuedNow](MIVO_STATISTICS& s) {
    s.stream.notDelivered[MIVO_DISCARDED] += samples;
    s.buffering.queuedNow = queuedNow;
  });
}

void CStreamStatistics::AddBufferWait(LONGLONG time100ns) {
  if (time100ns <= 0) return;
  m_cell.Update([time100ns](MIVO_STATISTICS& s) { s.stream.bufferWaitTime += time100ns; });
}

void CStreamStatistics::Queued(LONGLONG samples) {
  m_cell.Update([samples](MIVO_STATISTICS& s) {
    s.buffering.queuedNow = samples;
    // Queue lengths of 3, 5 and 2 in turn leave queuedNow at 2 and mostQueued at 5.
    if (samples > s.buffering.mostQueued) s.buffering.mostQueued = samples;
  });
}

void CStreamStatistics::Reset() {
  m_cell.Update([](MIVO_STATISTICS& s) {
    const DWORD parts = s.parts;
    // Saved before the whole struct is cleared: a reset does not empty the queue, so its length
    // still holds, and mostQueued restarts from it rather than below it.
    const LONGLONG queued = s.buffering.queuedNow;
    s = MIVO_STATISTICS{};
    s.cbSize = sizeof(MIVO_STATISTICS);
    s.parts = parts;
    s.buffering.queuedNow = queued;
    s.buffering.mostQueued = queued;
  });
}

// Hosts built against the first header pass this size and have room for nothing more.
static_assert(MIVO_STATISTICS_SIZE_1 == 336, "the first release's MIVO_STATISTICS stays as it was");

HRESULT CStreamStatistics::Get(MIVO_STATISTICS* pStatistics) const {
  if (!pStatistics) return E_POINTER;
  const DWORD size = pStatistics->cbSize;
  if (size != sizeof(MIVO_STATISTICS) && size != MIVO_STATISTICS_SIZE_1) return E_INVALIDARG;
  MIVO_STATISTICS snapshot = m_cell.Read();
  // The caller gets back the size it passed, and only that many bytes are written. The shorter
  // size takes the front of the struct, so new fields can only go at its end.
  snapshot.cbSize = size;
  memcpy(pStatistics, &snapshot, size);
  return S_OK;
}

MIVO_NOT_DELIVERED_REASON CStreamStatistics::Reason(SampleLoss why) {
  switch (why) {
    case SampleLoss::NotStreaming: return MIVO_NOT_STREAMING;
    case SampleLoss::Rejected: return MIVO_REJECTED;
    case SampleLoss::NoBuffer: return MIVO_NO_BUFFER;
    case SampleLoss::Discarded: return MIVO_DISCARDED;
    case SampleLoss::RefusedDownstream: return MIVO_REFUSED_DOWNSTREAM;
  }
  // Reached only by a value that none of the cases names.
  return MIVO_REJECTED;
}

LONGLONG CStreamStatistics::BufferWaitBegins() { return MonotonicTime100ns(); }

void CStreamStatistics::BufferWaitEnded(LONGLONG mark) { AddBufferWait(MonotonicTime100ns() - mark); }

LONGLONG MonotonicTime100ns() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    // The fallback of 1 keeps the divisions below from dividing by zero.
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // Split so the product cannot overflow for any uptime.
  const LONGLONG seconds = now.QuadPart / frequency;
  const LONGLONG rest = now.QuadPart % frequency;
  // With a frequency of 3000000 and a count of 7500000, seconds is 2 and rest 1500000, giving
  // 20000000 + 5000000 = 25000000 ticks, or 2.5 s.
  return seconds * 10000000 + rest * 10000000 / frequency;
}
