/*
 * Sets up the base queue with a normal-priority worker, reads its backlog under the queue's lock
 * and passes later priority changes to Windows.
 */
#include "delivery_queue.h"

CDeliveryQueue::CDeliveryQueue(IPin* pInputPin, HRESULT* phr, CStreamStatistics* pStatistics)
    : COutputQueue(pInputPin, phr, 10 /* lListSize */, THREAD_PRIORITY_NORMAL, pStatistics) {}

LONG CDeliveryQueue::GetQueuedCount() {
  if (!IsQueued()) return -1;
  CAutoLock lock(&m_csQueue);
  return m_nQueued;
}

bool CDeliveryQueue::SetWorkerPriority(int priority) {
  if (!m_hThread) return false;
  return SetThreadPriority(m_hThread, priority) != FALSE;
}
