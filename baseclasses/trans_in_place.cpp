/*
 * Transforms samples inside the buffer they arrive in, so both connections should carry the same
 * media type and, where possible, share one allocator. While connecting, each pin offers the types
 * of the peer on the filter's other side and consults that peer about a new type. A connection
 * made with a different type makes the opposite pin reconnect with it, and m_bReconnecting stops
 * that from bouncing back. While streaming, Receive runs Transform on each media sample and
 * delivers it, first copying it into an output buffer when the announced allocator differs or the
 * data may not be written.
 */
#include "trans_in_place.h"

#include "com_ptr.h"

// ---- input pin

CTransInPlaceInputPin::CTransInPlaceInputPin(const wchar_t* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                                             const wchar_t* pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), m_pInPlaceFilter(pFilter) {}

// The types on offer are those downstream lists, so there are none until the output is connected.
STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CTransformOutputPin* out = m_pInPlaceFilter->m_pOutput;
  if (!out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
  return out->GetConnected()->EnumMediaTypes(ppEnum);
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  // No filter lock: upstream asks while it connects, and the call goes on to downstream.
  CTransformOutputPin* out = m_pInPlaceFilter->m_pOutput;
  if (out && out->IsConnected() && out->PeekInputPin()) {
    // Upstream writes straight into the buffers downstream will receive.
    HRESULT hr = out->PeekInputPin()->GetAllocator(ppAllocator);
    if (SUCCEEDED(hr) && *ppAllocator) return hr;
  }
  return CBaseInputPin::GetAllocator(ppAllocator);
}

STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  CTransformOutputPin* out = m_pInPlaceFilter->m_pOutput;
  if (out && out->IsConnected() && out->PeekInputPin()) return out->PeekInputPin()->GetAllocatorRequirements(pProps);
  return E_NOTIMPL;
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pInPlaceFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CTransformOutputPin* out = m_pInPlaceFilter->m_pOutput;
  if (out && out->IsConnected()) {
    // The type passes through unchanged, so downstream must take it too.
    return out->GetConnected()->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CTransInPlaceInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CTransformInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  CTransformOutputPin* out = m_pInPlaceFilter->m_pOutput;
  // Nothing to do while the output pin is reconnecting this one, or when both types are equal.
  // Otherwise, with the output on type A and the input newly connected with B, the output is
  // reconnected with B.
  if (m_pInPlaceFilter->m_bReconnecting || !out || !out->IsConnected() || out->CurrentMediaType() == CurrentMediaType())
    return hr;
  // The bytes pass unchanged: the output must say what the input now takes. Downstream accepted
  // the type in CheckMediaType.
  CMediaType mt;
  hr = mt.Set(CurrentMediaType());
  if (SUCCEEDED(hr)) hr = m_pInPlaceFilter->ReconnectPin(out, mt);
  return FAILED(hr) ? hr : S_OK;
}

// ---- output pin

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const wchar_t* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                                               const wchar_t* pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pInPlaceFilter(pFilter) {}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  CTransformInputPin* in = m_pInPlaceFilter->m_pInput;
  if (!in || !in->IsConnected()) return VFW_E_NOT_CONNECTED;
  return in->GetConnected()->EnumMediaTypes(ppEnum);
}

// Prefers the input's current type, which saves reconnecting the input. With no type given it is
// tried at once; with a partial one, such as a major type without a subtype, only if it matches. A
// full type, a failed try, or a filter that is not stopped goes on to the base class's Connect.
STDMETHODIMP CTransInPlaceOutputPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  {
    CAutoLock lock(m_pLock);
    CTransformInputPin* in = m_pInPlaceFilter->m_pInput;
    if (!m_Connected && IsStopped() && in && in->IsConnected()) {
      CMediaType partial, own;
      const bool given = pmt != nullptr;
      if (given && FAILED(partial.Set(*pmt))) return E_OUTOFMEMORY;
      if (FAILED(own.Set(in->CurrentMediaType()))) return E_OUTOFMEMORY;
      if ((!given || partial.IsPartiallySpecified()) && (!given || own.MatchesPartial(&partial)) &&
          SUCCEEDED(AttemptConnection(pReceivePin, &own))) {
        return S_OK;
      }
    }
  }
  return CTransformOutputPin::Connect(pReceivePin, pmt);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pInPlaceFilter->CheckInputType(pmt);
  if (hr != S_OK) return hr;
  CTransformInputPin* in = m_pInPlaceFilter->m_pInput;
  // Types are judged against upstream, so the output cannot connect before the input.
  if (!in || !in->IsConnected()) return E_INVALIDARG;
  // The type upstream already delivers needs no question; another would mean reconnecting the
  // input, so upstream must accept it first.
  if (*pmt == in->CurrentMediaType()) return S_OK;
  return in->GetConnected()->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTransInPlaceOutputPin::CompleteConnect(IPin* pReceivePin) {
  CTransformInputPin* in = m_pInPlaceFilter->m_pInput;
  if (!m_pInPlaceFilter->m_bReconnecting && in && in->IsConnected() && CurrentMediaType() != in->CurrentMediaType()) {
    // Before the allocator is chosen: the reconnected input may bring another one. Upstream
    // accepted the type in CheckMediaType; if it refuses now, so does this connection.
    CMediaType mt;
    HRESULT hr = mt.Set(CurrentMediaType());
    if (SUCCEEDED(hr)) hr = m_pInPlaceFilter->ReconnectPin(in, mt);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  return CTransformOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransInPlaceOutputPin::Active() {
  // A reconnection can leave the pins with different types; downstream would then misread the
  // bytes, so the filter does not start.
  if (!m_pInPlaceFilter->TypesAgree()) return VFW_E_TYPE_NOT_ACCEPTED;
  return CTransformOutputPin::Active();
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  *ppAlloc = nullptr;
  CTransformInputPin* in = m_pInPlaceFilter->m_pInput;
  IMemAllocator* shared = in ? in->PeekAllocator() : nullptr;
  if (shared) {
    // Downstream is told read-only only when the buffers arrive so and go through untouched; a
    // modifying filter writes into copies instead, see NeedsCopy.
    BOOL readOnly = (in->IsReadOnly() && !m_pInPlaceFilter->ModifiesData()) ? TRUE : FALSE;
    if (SUCCEEDED(pPin->NotifyAllocator(shared, readOnly))) {
      // The caller gets a reference of its own, since PeekAllocator only lent the pointer.
      shared->AddRef();
      *ppAlloc = shared;
      return S_OK;
    }
  }
  return CTransformOutputPin::DecideAllocator(pPin, ppAlloc);
}

// ---- filter

CTransInPlaceFilter::CTransInPlaceFilter(const wchar_t* pName, IUnknown* pOuter, REFCLSID clsid, HRESULT*,
                                         bool bModifiesData)
    : CTransformFilter(pName, pOuter, clsid), m_bModifiesData(bModifiesData) {}

bool CTransInPlaceFilter::CreatePins() {
  HRESULT hr = S_OK;
  auto* in = new (std::nothrow) CTransInPlaceInputPin(L"TransInPlace input pin", this, &hr, L"Input");
  auto* out =
      in ? new (std::nothrow) CTransInPlaceOutputPin(L"TransInPlace output pin", this, &hr, L"Output") : nullptr;
  return InstallPins(in, out, hr);
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  // Copies must hold whatever upstream sends: ask for the upstream buffers' shape.
  ALLOCATOR_PROPERTIES request = *pRequest;
  // Each value becomes the larger of the two: 1 buffer of 4096 bytes requested and 4 of 1024
  // upstream give 4 of 4096.
  if (m_pInput && m_pInput->IsConnected()) {
    ALLOCATOR_PROPERTIES in = {};
    if (SUCCEEDED(m_pInput->UpstreamBufferProperties(&in))) {
      if (in.cBuffers > request.cBuffers) request.cBuffers = in.cBuffers;
      if (in.cbBuffer > request.cbBuffer) request.cbBuffer = in.cbBuffer;
      if (in.cbAlign > request.cbAlign) request.cbAlign = in.cbAlign;
      if (in.cbPrefix > request.cbPrefix) request.cbPrefix = in.cbPrefix;
    }
  }
  if (request.cBuffers < 1) request.cBuffers = 1;
  if (request.cbBuffer < 1) request.cbBuffer = 1;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than asked; fewer or smaller buffers than
  // requested are refused here.
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CTransInPlaceFilter::ReconnectPin(CBasePin* pPin, const CMediaType& mt) {
  ComPtr<IPin> peer(pPin->GetConnected());
  if (!peer) return VFW_E_NOT_CONNECTED;
  // Set for the whole call and cleared on each return path, so the CompleteConnect of a pin
  // connected meanwhile does not reconnect the pin that started this.
  struct Reconnecting {
    bool& flag;
    explicit Reconnecting(bool& f) : flag(f) { flag = true; }
    ~Reconnecting() { flag = false; }
  } reconnecting(m_bReconnecting);
  ComPtr<IFilterGraph2> graph;
  IFilterGraph* member = GetFilterGraph();
  if (member && SUCCEEDED(member->QueryInterface(IID_IFilterGraph2, graph.ReleaseAndGetVoidAddress())) && graph) {
    HRESULT hr = graph->ReconnectEx(pPin, &mt);
    return FAILED(hr) ? hr : S_OK;
  }
  // No graph to ask: the output pin is the one that connects.
  IPin* self = pPin;
  IPin* connector = pPin->Direction() == PINDIR_OUTPUT ? self : peer.Get();
  IPin* receiver = pPin->Direction() == PINDIR_OUTPUT ? peer.Get() : self;
  // Copied before Disconnect ends the connection, so the former type can be tried again if the new
  // one fails. The caller gets the new type's failure even when the old connection comes back.
  CMediaType old;
  HRESULT hr = pPin->CopyConnectionType(&old);
  if (FAILED(hr)) return hr;
  hr = connector->Disconnect();
  // IPin::Disconnect releases one end only, so both pins need the call.
  if (SUCCEEDED(hr)) hr = receiver->Disconnect();
  if (FAILED(hr)) return hr;
  hr = connector->Connect(receiver, &mt);
  if (FAILED(hr)) connector->Connect(receiver, &old);
  return hr;
}

bool CTransInPlaceFilter::TypesAgree() {
  // With a side unconnected there is nothing to disagree; a type that cannot be copied counts as
  // disagreement.
  if (!m_pInput || !m_pOutput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) return true;
  CMediaType in, out;
  if (FAILED(m_pInput->CopyConnectionType(&in)) || FAILED(m_pOutput->CopyConnectionType(&out))) return false;
  return in == out;
}

// Upstream that never announced its allocator delivers from buffers of its own choosing, which
// pass on in place as they would through any in-place filter; only an announced allocator that
// is not the one downstream uses, or read-only buffers we would write into, call for a copy.
bool CTransInPlaceFilter::NeedsCopy() const {
  // With one shared allocator and read-only buffers, a modifying filter copies and a non-modifying
  // one passes the sample on.
  const CBaseInputPin::AnnouncedAllocator upstream = m_pInput->Announced();
  return (upstream.allocator && upstream.allocator != m_pOutput->PeekAllocator()) ||
         (m_bModifiesData && upstream.readOnly);
}

HRESULT CTransInPlaceFilter::Copy(IMediaSample* pSource, IMediaSample** ppCopy) {
  *ppCopy = nullptr;
  AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  const DWORD flags = props->dwSampleFlags;
  REFERENCE_TIME tStart = props->tStart, tStop = props->tStop;
  // Tells the allocator when the sample is no sync point; the times go along only when their flags
  // say they are valid.
  DWORD bufferFlags = (flags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT;
  ComPtr<IMediaSample> pDest;
  HRESULT hr =
      m_pOutput->GetDeliveryBuffer(pDest.ReleaseAndGetAddressOf(), (flags & AM_SAMPLE_TIMEVALID) ? &tStart : nullptr,
                                   (flags & AM_SAMPLE_STOPVALID) ? &tStop : nullptr, bufferFlags);
  if (FAILED(hr)) return hr;
  if (!pDest) return E_UNEXPECTED;

  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  long length = pSource->GetActualDataLength();
  if (FAILED(pSource->GetPointer(&src)) || FAILED(pDest->GetPointer(&dst)) || length < 0) return E_UNEXPECTED;
  // A payload larger than our buffers cannot be passed on whole; refuse rather than cut it.
  if (length > pDest->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  if (length > 0) memcpy(dst, src, static_cast<size_t>(length));
  pDest->SetActualDataLength(length);

  CopySampleProperties(pSource, pDest.Get());
  AM_MEDIA_TYPE* pmt = nullptr;
  // GetMediaType gives S_OK only when the sample carries a type change; the structure is then ours
  // to free.
  if (pSource->GetMediaType(&pmt) == S_OK && pmt) {
    pDest->SetMediaType(pmt);
    DeleteMediaType(pmt);
  } else {
    // A recycled buffer may still carry a type from an earlier sample, which would signal a change
    // that did not happen.
    pDest->SetMediaType(nullptr);
  }
  *ppCopy = pDest.Detach();
  return S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
  // Stream data other than media samples goes on untouched, without Transform or a copy.
  if (!IsMediaSample()) return m_pOutput->Deliver(pSample);

  ComPtr<IMediaSample> work;
  if (NeedsCopy()) {
    HRESULT hr = Copy(pSample, work.ReleaseAndGetAddressOf());
    // The wait for a buffer may have outlasted a flush that began meanwhile: the sample is stale.
    if (SUCCEEDED(hr) && m_pInput->IsFlushing()) hr = S_FALSE;
    if (hr != S_OK) {
      // Only a payload too large for the output buffer counts as rejected; a flush or another
      // failed copy counts as a missing buffer. S_FALSE is no error to upstream, yet tells it to
      // stop sending.
      ReportLost(hr == VFW_E_BUFFER_OVERFLOW ? SampleLoss::Rejected : SampleLoss::NoBuffer);
      return hr;
    }
  } else {
    work = ComPtr<IMediaSample>(pSample);
  }
  // Transform works in the sample's own buffer and finishes before DeliverVerdict gets the sample
  // with its result.
  return DeliverVerdict(work.Get(), Transform(work.Get()));
}
