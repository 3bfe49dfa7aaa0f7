#include "buffering_filter.h"

#include <new>

CBufferingFilter::CBufferingFilter(const wchar_t* pName, IUnknown* pOuter, REFCLSID clsid, LONG bufferCount,
                                   LONG copyBuffer)
    : CStatisticsTransformFilter(pName, pOuter, clsid), m_nBufferCount(bufferCount), m_bCopyBuffer(copyBuffer) {
  m_Statistics.AddParts(MIVO_PART_BUFFERING);
}

HRESULT STDMETHODCALLTYPE CBufferingFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBufferFilter) return GetInterface(static_cast<IBufferFilter*>(this), ppv);
  return CStatisticsTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

void CBufferingFilter::CreateBufferingPins(const wchar_t* inputObjectName, const wchar_t* outputObjectName,
                                           HRESULT* phr) {
  m_pInput = new (std::nothrow) CTransformInputPin(inputObjectName, this, phr, L"Input");
  if (!m_pInput) {
    *phr = E_OUTOFMEMORY;
    return;
  }
  if (FAILED(*phr)) return;
  m_pOutput = new (std::nothrow) CBufferFilterOutputPin(outputObjectName, this, phr, L"Output");
  if (!m_pOutput) *phr = E_OUTOFMEMORY;
}

LONG CBufferingFilter::BufferCount() {
  CAutoLock lock(&m_csSettings);
  return m_nBufferCount;
}

LONG CBufferingFilter::CopyBuffer() {
  CAutoLock lock(&m_csSettings);
  return m_bCopyBuffer;
}

STDMETHODIMP CBufferingFilter::SetBufferCount(LONG count) {
  CAutoLock lock(&m_csSettings);
  if (!m_pOutput) return E_FAIL;
  // The count sizes the pool when the output connects; a connected pool keeps its size.
  if (m_pOutput->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  m_nBufferCount = count;
  return S_OK;
}

STDMETHODIMP CBufferingFilter::GetBufferCount(LONG* pCount) {
  CAutoLock lock(&m_csSettings);
  if (!pCount) return E_UNEXPECTED;
  *pCount = m_nBufferCount;
  return S_OK;
}

// The output pin creates and destroys its queue under the filter lock, which a control call must
// not take (a stop holds it while it waits for the receive lock, and Receive holds the settings
// lock). The pin instead guards the queue pointer with a lock of its own, taken by these calls
// and by the pin's deactivation just to take the pointer away: the queue is destroyed only after
// that, so a call here never touches a destroyed queue and never waits on the filter lock.
STDMETHODIMP CBufferingFilter::GetFreeBufferCount(LONG* pCount) {
  CAutoLock lock(&m_csSettings);
  if (!pCount) return E_UNEXPECTED;
  LONG queued = 0;
  *pCount = (m_pOutput && BufferingOutput()->GetQueuedCount(&queued)) ? m_nBufferCount - queued : 0;
  return S_OK;
}

STDMETHODIMP CBufferingFilter::SetDeliveryPriority(LONG priority) {
  CAutoLock lock(&m_csSettings);
  if (!m_pOutput) return E_UNEXPECTED;
  // Win32 priorities, native on Windows and under Wine, go to the worker unchanged.
  return BufferingOutput()->SetWorkerPriority(static_cast<int>(priority));
}

STDMETHODIMP CBufferingFilter::SetCopyBuffer(LONG copy) {
  CAutoLock lock(&m_csSettings);
  m_bCopyBuffer = copy;
  return S_OK;
}

STDMETHODIMP CBufferingFilter::GetCopyBuffer(LONG* pCopy) {
  CAutoLock lock(&m_csSettings);
  if (!pCopy) return E_UNEXPECTED;
  *pCopy = m_bCopyBuffer;
  return S_OK;
}
