// The buffering output pins' delivery queue: a worker thread and a list always, one sample per
// delivery, and two things the pins' owners ask of it: how much is waiting and the worker's priority.
#pragma once
#include "streams.h"

class CDeliveryQueue : public COutputQueue {
 public:
  // pOwner, when given, is the output pin the worker delivers through (so its filter's observer
  // counts each sample out and hears what is queued and discarded); without it samples go
  // straight to pInputPin, unreported.
  CDeliveryQueue(IPin* pInputPin, HRESULT* phr, CTransformOutputPin* pOwner = nullptr);

  // Entries waiting in the list (a new segment counts two); -1 without a list.
  LONG GetQueuedCount();
  // SetThreadPriority on the worker; false without a worker or when the call fails.
  bool SetWorkerPriority(int priority);

 protected:
  HRESULT DeliverDownstream(IMediaSample* pSample) override;

 private:
  CTransformOutputPin* const m_pOwner;  // may be null; outlives the queue
};
