// What a transform's pins and steps, and a delivery queue, report about the samples passing
// through: an owner that keeps counts plugs one in; without one nothing is reported. Called on
// the streaming thread and a queue's worker, under their locks, so every call must be quick and
// must never wait.
#pragma once
#include "platform.h"

// Why a sample goes no further.
enum class SampleLoss {
  NotStreaming,       // refused on arrival: stopped, flushing, or not connected
  Rejected,           // a sample the filter cannot take, or one its step chose not to deliver
  NoBuffer,           // no output buffer, or the wait for one outlasted a flush
  Discarded,          // thrown away by a flush or a stop
  RefusedDownstream,  // turned away because downstream refused an earlier sample
};

class CStreamObserver {
 public:
  // The input pin accepted a sample with these properties.
  virtual void SampleReceived(const AM_SAMPLE2_PROPERTIES& props) = 0;
  // The input pin refused a sample at once.
  virtual void SampleRefused(SampleLoss why) = 0;
  // A received sample that goes no further.
  virtual void SampleLost(SampleLoss why) = 0;
  // Downstream's verdict on a delivered sample: the one place a sample is counted out.
  virtual void SampleDelivered(IMediaSample* pSample, HRESULT hrReceive) = 0;
  // Around the wait for an output buffer: the mark BufferWaitBegins gives goes to BufferWaitEnded.
  virtual LONGLONG BufferWaitBegins() = 0;
  virtual void BufferWaitEnded(LONGLONG mark) = 0;
  // A delivery queue now holds queuedNow samples; or threw away discarded of them, leaving queuedNow.
  virtual void QueueHolds(LONGLONG queuedNow) = 0;
  virtual void QueueDiscarded(LONGLONG discarded, LONGLONG queuedNow) = 0;
  // The filter leaves Stop: a new run begins.
  virtual void RunBegins() = 0;

 protected:
  ~CStreamObserver() = default;
};
