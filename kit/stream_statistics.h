// A filter's IMivoStatistics counters: written by its streaming thread and delivery worker, read
// by anyone, never behind a lock that streaming holds. As the transform's stream observer it
// counts what the base classes report.
#pragma once
#include <mivo/imivostatistics.h>
#include <strmif.h>

#include "snapshot_cell.h"
#include "stream_observer.h"

class CStreamStatistics final : public CStreamObserver {
 public:
  // parts: the MIVO_STATISTICS_PARTS the filter fills (the stream part always).
  explicit CStreamStatistics(DWORD parts = 0);
  // A filter's own groups, declared by its constructor.
  void AddParts(DWORD parts);

  // The input pin accepted a sample with these properties.
  void Received(const AM_SAMPLE2_PROPERTIES& props);
  // The input pin refused a sample at once: counted in (without bytes or times) and not
  // delivered in one step, so every sample in is accounted for in any snapshot.
  void RefusedOnArrival(MIVO_NOT_DELIVERED_REASON reason);
  // Downstream accepted pSample.
  void Delivered(IMediaSample* pSample);
  // So many media samples, or a frame's copies, that go no further for one reason.
  void NotDelivered(MIVO_NOT_DELIVERED_REASON reason, LONGLONG count = 1);
  // The verdict of a downstream Receive on pSample: delivered, or refused.
  void Counted(IMediaSample* pSample, HRESULT hrReceive);
  void AddBufferWait(LONGLONG time100ns);
  // Samples now in the delivery queue; the most since the start follows it.
  void Queued(LONGLONG samples);
  // A flush or a stop threw away samples from the delivery queue, which now holds queuedNow:
  // one step, so no snapshot counts a sample both as queued and as discarded.
  void Discarded(LONGLONG samples, LONGLONG queuedNow);

  // The frame pacer granted copies for one input frame at lag output periods.
  void CountPacing(int copies, double lag);

  // Any other counter: change(MIVO_STATISTICS&) must be quick and must not block.
  template <typename Change>
  void Update(Change&& change) {
    m_cell.Update(change);
  }

  // CStreamObserver: what the pins, the steps and the delivery queue report.
  void SampleReceived(const AM_SAMPLE2_PROPERTIES& props) override { Received(props); }
  void SampleRefused(SampleLoss why) override { RefusedOnArrival(Reason(why)); }
  void SampleLost(SampleLoss why) override { NotDelivered(Reason(why)); }
  void SampleDelivered(IMediaSample* pSample, HRESULT hrReceive) override { Counted(pSample, hrReceive); }
  LONGLONG BufferWaitBegins() override;
  void BufferWaitEnded(LONGLONG mark) override;
  void QueueHolds(LONGLONG queuedNow) override { Queued(queuedNow); }
  void QueueDiscarded(LONGLONG discarded, LONGLONG queuedNow) override { Discarded(discarded, queuedNow); }
  void RunBegins() override { Reset(); }

  // Every counter but queuedNow back to zero; the parts stay.
  void Reset();
  // E_POINTER, E_INVALIDARG for a wrong cbSize, else one snapshot and S_OK.
  HRESULT Get(MIVO_STATISTICS* pStatistics) const;
  MIVO_STATISTICS Snapshot() const { return m_cell.Read(); }

 private:
  static MIVO_NOT_DELIVERED_REASON Reason(SampleLoss why);

  mivo::SnapshotCell<MIVO_STATISTICS> m_cell;
};

// 100-ns ticks of the performance counter, for timing waits.
LONGLONG MonotonicTime100ns();
