/*
 * Connects to a downstream pin's IMemInputPin, settles on an allocator with it, and then delivers
 * samples and stream events. CheckConnect obtains the transport, CompleteConnect needs it to
 * choose the allocator, and BreakConnect drops both. Active must commit the allocator before
 * GetDeliveryBuffer can hand out buffers. Samples travel through m_pInputPin, while end of stream,
 * flushes and segments go to the connected IPin.
 */
#include "output_pin.h"

#include "com_ptr.h"

CBaseOutputPin::CBaseOutputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               const wchar_t* pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT), m_pAllocator(nullptr), m_pInputPin(nullptr) {}

CBaseOutputPin::~CBaseOutputPin() {
  if (m_pAllocator) m_pAllocator->Release();
  if (m_pInputPin) m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  ComPtr<IMemInputPin> input;
  hr = pPin->QueryInterface(IID_IMemInputPin, input.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return VFW_E_NO_TRANSPORT;
  // Takes over the reference from an earlier attempt, which is released on return, after the
  // member has been replaced.
  ComPtr<IMemInputPin> old = ComPtr<IMemInputPin>::Adopt(m_pInputPin);
  m_pInputPin = input.Detach();
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  if (m_pAllocator) {
    // Decommitted before the release, because downstream may hold its own reference and keep the
    // allocator alive.
    m_pAllocator->Decommit();
    m_pAllocator->Release();
    m_pAllocator = nullptr;
  }
  if (m_pInputPin) {
    m_pInputPin->Release();
    m_pInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (!m_pInputPin) return E_UNEXPECTED;
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// Leaves a held allocator in ppAlloc only after both DecideBufferSize and NotifyAllocator succeed.
// If downstream's allocator fails at either step, the same two steps are tried on our own, and
// that second attempt's result is returned.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  ALLOCATOR_PROPERTIES request = {};
  // The result is ignored: a pin without requirements leaves the zeroed request, and the alignment
  // then becomes 1, as 0 is not a valid alignment.
  pPin->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;

  // Downstream's allocator first, then one of our own.
  ComPtr<IMemAllocator> allocator;
  HRESULT hr = pPin->GetAllocator(allocator.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && allocator) {
    // Each attempt gets a fresh copy, since DecideBufferSize may write to the one it is given.
    ALLOCATOR_PROPERTIES proposal = request;
    hr = DecideBufferSize(allocator.Get(), &proposal);
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(allocator.Get(), FALSE);
    if (SUCCEEDED(hr)) {
      *ppAlloc = allocator.Detach();
      return S_OK;
    }
  }

  hr = InitAllocator(allocator.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES proposal = request;
    hr = DecideBufferSize(allocator.Get(), &proposal);
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(allocator.Get(), FALSE);
    if (SUCCEEDED(hr)) {
      *ppAlloc = allocator.Detach();
      return S_OK;
    }
  }
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(ppAlloc));
}

// Waits for a free buffer unless dwFlags says otherwise; a decommit ends the wait with a failure.
// The caller owns the returned sample's reference.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  IMemAllocator* allocator = m_pAllocator;
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  return allocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

// Runs downstream's Receive on the calling thread, so it can block for as long as downstream does.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::Active() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

// Unlike Inactive, this accepts a missing allocator. Afterwards GetBuffer fails until the
// allocator is committed again.
void CBaseOutputPin::ReleaseBufferWaits() {
  if (m_pAllocator) m_pAllocator->Decommit();
}

STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }
STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
