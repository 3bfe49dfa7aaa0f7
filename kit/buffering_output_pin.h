// The output pin of the buffering filters: every delivery goes through a CDeliveryQueue, so the
// streaming thread never waits on downstream, only on the pool of output buffers.
#pragma once
#include "delivery_queue.h"
#include "kit.h"

class CBufferFilterOutputPin : public CTransformOutputPin {
 public:
  CBufferFilterOutputPin(const wchar_t* pObjectName, CTransformFilter* pFilter, HRESULT* phr, const wchar_t* pName);
  ~CBufferFilterOutputPin() override;

  // CBaseOutputPin overrides: the queue lives from Active to Inactive, under the filter lock.
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* pSample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // For the owners' control interfaces, callable on any thread while the filter changes state.
  // False without a queue (the filter is stopped).
  bool GetQueuedCount(LONG* pCount);
  // S_OK, E_FAIL when the priority could not be set, E_UNEXPECTED without a queue.
  HRESULT SetWorkerPriority(int priority);

 private:
  // The queue for a caller that holds the filter lock, which keeps it alive.
  CDeliveryQueue* Queue();

  // Guards m_pOutputQueue and every use of the queue from outside the filter lock, so the queue
  // is never destroyed under a control call. Comes after the receive and settings locks and
  // before the queue's own lock; held only for calls into the queue that never wait.
  CCritSec m_csQueuePointer;
  // While active, else null. Set and cleared under the filter lock and this lock together, so
  // the filter lock alone keeps it alive (the flushes), and this lock alone (the control calls).
  CDeliveryQueue* m_pOutputQueue MIVO_GUARDED_BY(m_csQueuePointer);
};
