/*
 * Starts the worker queue with a list size of 10 at normal priority, and sends each sample through
 * the owning pin, or through the base class when there is none.
 */
#include "delivery_queue.h"

CDeliveryQueue::CDeliveryQueue(IPin* pInputPin, HRESULT* phr, CTransformOutputPin* pOwner)
    : COutputQueue(pInputPin, phr, 10 /* lListSize */, THREAD_PRIORITY_NORMAL,
                   pOwner ? pOwner->TransformFilter()->StreamObserver() : nullptr),
      m_pOwner(pOwner) {}

HRESULT CDeliveryQueue::DeliverDownstream(IMediaSample* pSample) {
  return m_pOwner ? m_pOwner->DeliverDownstream(pSample) : COutputQueue::DeliverDownstream(pSample);
}

LONG CDeliveryQueue::GetQueuedCount() {
  // Keeps "no list" distinct from an empty list, which gives 0.
  if (!IsQueued()) return -1;
  CAutoLock lock(&m_csQueue);
  return m_nQueued;
}

bool CDeliveryQueue::SetWorkerPriority(int priority) {
  if (!m_hThread) return false;
  return SetThreadPriority(m_hThread, priority) != FALSE;
}
