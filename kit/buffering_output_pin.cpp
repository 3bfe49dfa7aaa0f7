#include "buffering_output_pin.h"

#include <new>

CBufferFilterOutputPin::CBufferFilterOutputPin(const wchar_t* pObjectName, CTransformFilter* pFilter, HRESULT* phr,
                                               const wchar_t* pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pOutputQueue(nullptr) {}

CBufferFilterOutputPin::~CBufferFilterOutputPin() { delete m_pOutputQueue; }

HRESULT CBufferFilterOutputPin::Active() {
  CAutoLock lock(m_pLock);
  if (IsConnected() && !Queue()) {
    HRESULT hr = S_OK;
    auto* queue = new (std::nothrow) CDeliveryQueue(GetConnected(), &hr, this);
    if (!queue) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete queue;
      return hr;
    }
    CAutoLock pointerLock(&m_csQueuePointer);
    m_pOutputQueue = queue;
  }
  return CTransformOutputPin::Active();
}

HRESULT CBufferFilterOutputPin::Inactive() {
  CAutoLock lock(m_pLock);
  CDeliveryQueue* queue;
  {
    CAutoLock pointerLock(&m_csQueuePointer);
    queue = m_pOutputQueue;
    m_pOutputQueue = nullptr;
  }
  // Outside the pointer lock: the destructor waits for the worker to leave downstream, and a
  // control call must not wait behind that. Queued entries are released undelivered.
  delete queue;
  return CTransformOutputPin::Inactive();
}

// Queued: the worker delivers it later through DeliverDownstream, where it is counted out.
HRESULT CBufferFilterOutputPin::Deliver(IMediaSample* pSample) {
  CAutoLock pointerLock(&m_csQueuePointer);
  if (!m_pOutputQueue) return S_OK;
  pSample->AddRef();  // the queue's reference, given up after delivery
  return m_pOutputQueue->Receive(pSample);
}

HRESULT CBufferFilterOutputPin::DeliverEndOfStream() {
  {
    CAutoLock pointerLock(&m_csQueuePointer);
    if (m_pOutputQueue) {
      m_pOutputQueue->EOS();
      return S_OK;
    }
  }
  // With the input unconnected the pins never become active, so there is no queue; the end of
  // stream that Pause sends then goes straight downstream, or the graph would never complete.
  CBasePin* input = m_pTransformFilter->InputPin();
  if (!input || !input->IsConnected()) CTransformOutputPin::DeliverEndOfStream();
  return S_OK;
}

HRESULT CBufferFilterOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CAutoLock pointerLock(&m_csQueuePointer);
  if (m_pOutputQueue) m_pOutputQueue->NewSegment(tStart, tStop, dRate);
  return S_OK;
}

// Flushes arrive under the filter lock, like Active and Inactive, so the queue cannot go away
// meanwhile; the pointer lock is not held across them because EndFlush waits for the worker.
// Without a queue (stopped) a flush goes straight downstream: one that began while running
// must still end there, or downstream refuses every later sample.
HRESULT CBufferFilterOutputPin::DeliverBeginFlush() {
  CAutoLock lock(m_pLock);
  if (CDeliveryQueue* queue = Queue()) {
    queue->BeginFlush();
    return S_OK;
  }
  return IsConnected() ? CTransformOutputPin::DeliverBeginFlush() : S_OK;
}

HRESULT CBufferFilterOutputPin::DeliverEndFlush() {
  CAutoLock lock(m_pLock);
  if (CDeliveryQueue* queue = Queue()) {
    queue->EndFlush();
    return S_OK;
  }
  return IsConnected() ? CTransformOutputPin::DeliverEndFlush() : S_OK;
}

CDeliveryQueue* CBufferFilterOutputPin::Queue() {
  CAutoLock pointerLock(&m_csQueuePointer);
  return m_pOutputQueue;
}

bool CBufferFilterOutputPin::GetQueuedCount(LONG* pCount) {
  CAutoLock pointerLock(&m_csQueuePointer);
  if (!m_pOutputQueue) return false;
  *pCount = m_pOutputQueue->GetQueuedCount();
  return true;
}

HRESULT CBufferFilterOutputPin::SetWorkerPriority(int priority) {
  CAutoLock pointerLock(&m_csQueuePointer);
  if (!m_pOutputQueue) return E_UNEXPECTED;
  return m_pOutputQueue->SetWorkerPriority(priority) ? S_OK : E_FAIL;
}
