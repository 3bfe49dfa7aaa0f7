/*
 * Carries each sample from an input pin to an output pin through a Transform that a derived filter
 * supplies. The pins pass connection, type, flush and stream calls both to the filter's virtual
 * steps and to their own base classes. A sample enters at the input pin's Receive, under the
 * receive lock; the filter then gets an output buffer, copies times and flags onto it, calls
 * Transform and acts on the verdict. State changes and flushes take the filter lock, so they can
 * begin while a streaming thread is blocked. Stop has to release that thread's waits before it
 * asks for the receive lock.
 */
#include "transform_filter.h"

#include "com_ptr.h"

// ---- input pin

CTransformInputPin::CTransformInputPin(const wchar_t* pObjectName, CTransformFilter* pFilter, HRESULT* phr,
                                       const wchar_t* pName)
    : CBaseInputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName), m_pTransformFilter(pFilter) {}

HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CheckConnect(pPin);
}

// The filter hears of the break before the base class undoes the connection. Its result is
// ignored, so a derived filter cannot keep the pin from disconnecting.
HRESULT CTransformInputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_INPUT);
  return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
  HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
  // Anything but S_OK is a refusal, S_FALSE included, and goes back to the caller unchanged.
  if (hr != S_OK) return hr;
  CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
  // While the output is unconnected the input type stands alone. Once it is connected, a new input
  // type must also convert to the type downstream already agreed to.
  if (!out || !out->IsConnected()) return S_OK;
  // A copy: upstream may ask from its own thread while our streaming thread changes the output type.
  CMediaType output;
  hr = out->CopyConnectionType(&output);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->CheckTransform(pmt, &output);
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* pmt) {
  // The pin takes the type first, so the filter's step is not called for a type the pin has
  // refused.
  HRESULT hr = CBasePin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_INPUT, pmt);
}

HRESULT CTransformInputPin::CheckStreaming() {
  CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
  // With no output there is nowhere to deliver, so the stream is refused here; EndOfStream relies
  // on this check before it calls the filter.
  if (!out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
  return CBaseInputPin::CheckStreaming();
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
  // Held through Transform and the delivery downstream. Stop takes the same lock before
  // StopStreaming, so a derived filter's resources are not released in the middle of a sample.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  // This comes before anything reads SampleProps, because the filter takes the sample's flags,
  // times and stream id from there and not from the sample itself.
  HRESULT hr = CBaseInputPin::Receive(pSample);
  CStreamObserver* observer = m_pTransformFilter->m_pObserver;
  if (hr != S_OK) {
    // Refused before the filter saw it: the pin's state, or a sample whose properties are unreadable.
    const bool state = hr == S_FALSE || hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_CONNECTED ||
                       hr == VFW_E_RUNTIME_ERROR || hr == VFW_E_NOT_COMMITTED;
    if (observer) observer->SampleRefused(state ? SampleLoss::NotStreaming : SampleLoss::Rejected);
    return hr;
  }
  if (observer) observer->SampleReceived(*SampleProps());
  return m_pTransformFilter->Receive(pSample);
}

STDMETHODIMP CTransformInputPin::EndOfStream() {
  // Sharing the lock with Receive keeps the end of stream from overtaking a sample that is still
  // being transformed.
  CAutoLock lock(&m_pTransformFilter->m_csReceive);
  HRESULT hr = CheckStreaming();
  if (hr == S_OK) hr = m_pTransformFilter->EndOfStream();
  return hr;
}

STDMETHODIMP CTransformInputPin::BeginFlush() {
  // The receive lock is not taken here: a streaming thread may hold it while blocked downstream,
  // and this flush is what frees that thread.
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || !out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
  // Refuse new samples first, then let downstream drop what it holds so a blocked Receive returns.
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush() {
  CAutoLock lock(&m_pTransformFilter->m_csFilter);
  CTransformOutputPin* out = m_pTransformFilter->m_pOutput;
  if (!IsConnected() || !out || !out->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The reverse of BeginFlush: downstream leaves the flush first and this pin last, so no new
  // sample is let in while downstream would still refuse it.
  HRESULT hr = m_pTransformFilter->EndFlush();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// ---- output pin

CTransformOutputPin::CTransformOutputPin(const wchar_t* pObjectName, CTransformFilter* pFilter, HRESULT* phr,
                                         const wchar_t* pName)
    : CBaseOutputPin(pObjectName, pFilter, &pFilter->m_csFilter, phr, pName), m_pTransformFilter(pFilter) {}

CTransformOutputPin::~CTransformOutputPin() = default;

HRESULT STDMETHODCALLTYPE CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (CSeekingPassThru::Answers(riid)) {
    CTransformInputPin* in = m_pTransformFilter->m_pInput;
    return m_Position.Query(GetOwner(), in, in, riid, ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
  // Output types follow from the input type, so the input connects first.
  CTransformInputPin* in = m_pTransformFilter->m_pInput;
  if (!in || !in->IsConnected()) return E_UNEXPECTED;
  HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
  m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
  return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt) {
  CTransformInputPin* in = m_pTransformFilter->m_pInput;
  if (!in || !in->IsConnected()) return E_INVALIDARG;
  return m_pTransformFilter->CheckTransform(&in->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBasePin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  CTransformInputPin* in = m_pTransformFilter->m_pInput;
  // This is a success code, so an enumeration finds an empty list and not an error while the input
  // is unconnected.
  if (!in || !in->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return m_pTransformFilter->GetMediaType(iPosition, pmt);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  return m_pTransformFilter->DecideBufferSize(pAlloc, pRequest);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
  // Only S_FALSE, the default of AlterQuality, sends the message on. S_OK means the filter dealt
  // with it, and a failure goes back to downstream.
  HRESULT hr = m_pTransformFilter->AlterQuality(q);
  if (hr != S_FALSE) return hr;
  CTransformInputPin* in = m_pTransformFilter->m_pInput;
  IPin* upstream = in ? in->GetConnected() : nullptr;
  if (!upstream) return VFW_E_NOT_FOUND;
  ComPtr<IQualityControl> qc;
  if (FAILED(upstream->QueryInterface(IID_IQualityControl, qc.ReleaseAndGetVoidAddress()))) return VFW_E_NOT_FOUND;
  // The filter names itself as the sender, since upstream is connected to this filter and not to
  // the one that first sent the message.
  return qc->Notify(static_cast<IBaseFilter*>(m_pTransformFilter), q);
}

HRESULT CTransformOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                               REFERENCE_TIME* pEndTime, DWORD dwFlags) {
  CStreamObserver* observer = m_pTransformFilter->m_pObserver;
  if (!observer) return CBaseOutputPin::GetDeliveryBuffer(ppSample, pStartTime, pEndTime, dwFlags);
  const LONGLONG mark = observer->BufferWaitBegins();
  const HRESULT hr = CBaseOutputPin::GetDeliveryBuffer(ppSample, pStartTime, pEndTime, dwFlags);
  // Reported whether or not a buffer was obtained, so a wait that ended in failure is measured
  // too.
  observer->BufferWaitEnded(mark);
  return hr;
}

HRESULT CTransformOutputPin::Deliver(IMediaSample* pSample) { return DeliverDownstream(pSample); }

HRESULT CTransformOutputPin::DeliverDownstream(IMediaSample* pSample) {
  const HRESULT hr = CBaseOutputPin::Deliver(pSample);
  if (CStreamObserver* observer = m_pTransformFilter->m_pObserver) observer->SampleDelivered(pSample, hr);
  return hr;
}

// ---- filter

CTransformFilter::CTransformFilter(const wchar_t* pName, IUnknown* pOuter, REFCLSID clsid)
    : CBaseFilter(pName, pOuter, &m_csFilter, clsid),
      m_pObserver(nullptr),
      m_pInput(nullptr),
      m_pOutput(nullptr),
      m_bEOSDelivered(false),
      m_bSampleSkipped(false),
      m_bQualityChanged(false) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

int CTransformFilter::GetPinCount() { return 2; }

bool CTransformFilter::InstallPins(CTransformInputPin* pInput, CTransformOutputPin* pOutput, HRESULT hr) {
  // Both pins or neither. On failure the members stay null, so the next GetPin tries again, and
  // GetPin needs to test only m_pInput.
  if (!pInput || !pOutput || FAILED(hr)) {
    delete pInput;
    delete pOutput;
    return false;
  }
  m_pInput = pInput;
  m_pOutput = pOutput;
  return true;
}

bool CTransformFilter::CreatePins() {
  HRESULT hr = S_OK;
  // Both constructors report into the same hr, and a failed allocation gives null; InstallPins
  // checks for both.
  auto* in = new (std::nothrow) CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In");
  auto* out = in ? new (std::nothrow) CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out") : nullptr;
  return InstallPins(in, out, hr);
}

CBasePin* CTransformFilter::GetPin(int n) {
  {
    // Neighbours and the graph may ask for pins on any thread; they are made once.
    CAutoLock lock(&m_csPins);
    if (!m_pInput && !CreatePins()) return nullptr;
  }
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

STDMETHODIMP CTransformFilter::Stop() {
  CAutoLock lockFilter(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  // Pause calls StartStreaming only with both pins connected, so StopStreaming is not owed here.
  // Clearing m_bEOSDelivered lets the next Pause tell downstream again.
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Release every wait a streaming thread may be in before taking the receive lock it holds:
  // upstream's wait in our input allocator, then our own wait for an output buffer.
  m_pInput->Inactive();
  m_pOutput->ReleaseBufferWaits();

  CAutoLock lockReceive(&m_csReceive);
  m_pOutput->Inactive();
  // By now the last Receive has returned. If this fails, m_State is left as it was, and a later
  // Stop runs the whole sequence again.
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

STDMETHODIMP CTransformFilter::Pause() {
  CAutoLock lockFilter(&m_csFilter);
  HRESULT hr = S_OK;
  // A run begins on leaving Stopped; a Pause from running continues the same one.
  if (m_State == State_Stopped && m_pObserver) m_pObserver->RunBegins();
  if (m_State == State_Paused) {
    // nothing to do
  } else if (!m_pInput || !m_pInput->IsConnected()) {
    // With nothing upstream, downstream is told at once that no data will come.
    if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    // The state is set directly, without StartStreaming or the base Pause that activates the pins.
    // The short path in Stop matches this.
    m_State = State_Paused;
  } else {
    bool started = false;
    if (m_State == State_Stopped) {
      CAutoLock lockReceive(&m_csReceive);
      // Runs before the base Pause activates the pins, so the derived filter is ready before the
      // first sample can arrive.
      hr = StartStreaming();
      started = SUCCEEDED(hr);
    }
    if (SUCCEEDED(hr)) {
      hr = CBaseFilter::Pause();
      // Undone only if this call started the streaming; a failed Pause from running leaves the
      // stream alone. As in Stop, the pins go inactive before the receive lock is taken, since a
      // streaming thread may hold it while it waits.
      if (FAILED(hr) && started) {
        m_pInput->Inactive();
        m_pOutput->Inactive();
        CAutoLock lockReceive(&m_csReceive);
        StopStreaming();
      }
    }
  }
  // Not under the receive lock: a Pause from running must not wait for a Receive held downstream.
  m_bSampleSkipped = false;
  m_bQualityChanged = false;
  return hr;
}

// Not pure, so a filter with its own Receive, such as the in-place transform, can do without it.
// Elsewhere the error reaches upstream through DeliverVerdict.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
  *ppOutSample = nullptr;
  AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  const DWORD flags = props->dwSampleFlags;
  // Hints for the allocator about the frame to come. A sample that is no splice point and follows
  // a skipped one asks with both flags set.
  DWORD bufferFlags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
  if (!(flags & AM_SAMPLE_SPLICEPOINT)) bufferFlags |= AM_GBF_NOTASYNCPOINT;

  REFERENCE_TIME tStart = props->tStart, tStop = props->tStop;
  IMediaSample* pOut = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, (flags & AM_SAMPLE_TIMEVALID) ? &tStart : nullptr,
                                            (flags & AM_SAMPLE_STOPVALID) ? &tStop : nullptr, bufferFlags);
  if (FAILED(hr)) return hr;
  if (!pOut) return E_UNEXPECTED;

  // The caller now owns the reference in pOut; DeliverTransformed holds it in a ComPtr, which
  // releases it on every path.
  CopySampleProperties(pSample, pOut);
  if (flags & AM_SAMPLE_DATADISCONTINUITY) m_bSampleSkipped = false;
  *ppOutSample = pOut;
  return S_OK;
}

// Times and flags come from the input pin's SampleProps and only the media times from pSource, so
// this is valid only for the sample being received.
void CTransformFilter::CopySampleProperties(IMediaSample* pSource, IMediaSample* pDest) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  const DWORD flags = props->dwSampleFlags;
  REFERENCE_TIME tStart = props->tStart, tStop = props->tStop;
  // Each property is written in either case, because a pooled buffer may still hold the values of
  // an earlier sample. A start without a stop passes null for the stop; a stop without a start is
  // dropped.
  if (flags & AM_SAMPLE_TIMEVALID) {
    pDest->SetTime(&tStart, (flags & AM_SAMPLE_STOPVALID) ? &tStop : nullptr);
  } else {
    pDest->SetTime(nullptr, nullptr);
  }
  pDest->SetSyncPoint((flags & AM_SAMPLE_SPLICEPOINT) ? TRUE : FALSE);
  pDest->SetDiscontinuity((flags & AM_SAMPLE_DATADISCONTINUITY) ? TRUE : FALSE);
  pDest->SetPreroll((flags & AM_SAMPLE_PREROLL) ? TRUE : FALSE);
  LONGLONG mediaStart = 0, mediaStop = 0;
  if (pSource->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
    pDest->SetMediaTime(&mediaStart, &mediaStop);
  } else {
    pDest->SetMediaTime(nullptr, nullptr);
  }
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  if (!IsMediaSample()) return m_pOutput->Deliver(pSample);
  return DeliverTransformed(pSample);
}

bool CTransformFilter::IsMediaSample() const { return m_pInput->SampleProps()->dwStreamId == AM_STREAM_MEDIA; }

HRESULT CTransformFilter::DeliverTransformed(IMediaSample* pIn) {
  ComPtr<IMediaSample> out;
  HRESULT hr = InitializeOutputSample(pIn, out.ReleaseAndGetAddressOf());
  // The wait for a buffer may have outlasted a flush that began meanwhile: the sample is stale.
  if (SUCCEEDED(hr) && m_pInput->IsFlushing()) hr = S_FALSE;
  // S_FALSE from the flush check ends here too: the unused buffer goes back when out is released,
  // and upstream learns that samples are not wanted now.
  if (hr != S_OK) {
    ReportLost(SampleLoss::NoBuffer);
    return hr;
  }
  return DeliverVerdict(out.Get(), Transform(pIn, out.Get()));
}

HRESULT CTransformFilter::DeliverVerdict(IMediaSample* pOut, HRESULT hrTransform) {
  if (hrTransform == S_OK) {
    const HRESULT hr = m_pOutput->Deliver(pOut);
    m_bSampleSkipped = false;
    return hr;
  }
  ReportLost(SampleLoss::Rejected);
  // Upstream gets S_OK because S_FALSE from Receive would tell it to stop sending. Verdicts S_OK,
  // S_FALSE, S_FALSE, S_OK report two losses but send one EC_QUALITY_CHANGE; m_bSampleSkipped is
  // set by the second sample and cleared by the fourth.
  if (hrTransform == S_FALSE) {
    m_bSampleSkipped = true;
    if (!m_bQualityChanged) {
      NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
      m_bQualityChanged = true;
    }
    return S_OK;
  }
  return hrTransform;
}

HRESULT CTransformFilter::DecideBufferSizeFromUpstream(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest,
                                                       LONG minBuffers, LONG minBufferBytes) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (FAILED(m_pInput->UpstreamBufferProperties(pRequest))) return E_UNEXPECTED;
  // The minimums only raise what upstream uses: 1 buffer of 4000 bytes with minimums of 3 and 1000
  // becomes 3 of 4000. The default of 0 leaves upstream's figures as they are.
  if (pRequest->cBuffers < minBuffers) pRequest->cBuffers = minBuffers;
  if (pRequest->cbBuffer < minBufferBytes) pRequest->cbBuffer = minBufferBytes;

  ALLOCATOR_PROPERTIES actual = {};
  const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant other figures. More is accepted; 2 buffers granted
  // where 3 were asked for is a failure. Alignment and prefix are not compared.
  if (actual.cBuffers < pRequest->cBuffers || actual.cbBuffer < pRequest->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CTransformFilter::EndOfStream() {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverEndOfStream();
}

// Called by the input pin under m_csFilter, not m_csReceive, so an override may run while
// Transform is busy on the streaming thread.
HRESULT CTransformFilter::BeginFlush() {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush() {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverEndFlush();
}

// The input pin calls this without taking either lock, so an override that touches streaming state
// has to do its own locking.
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_pOutput) return S_OK;
  return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
