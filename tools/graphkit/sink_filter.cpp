/*
 * Takes samples on the upstream streaming thread and passes them to a consumer, while the
 * application thread starts, stops, flushes or blocks the sink. A run goes from Active, which
 * calls Begin, through Receive, which calls Consume, to one Finish, from a renderer's EndOfStream
 * or else from Inactive; m_bFinished records which came first. Consumer work on samples is done
 * under the receive lock, but graph events and the deliberate block come after it is released, so
 * that Stop can take that lock.
 */
#include "sink_filter.h"

namespace mivo {

CSinkInputPin::CSinkInputPin(CSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Sink pin", pFilter, pLock, phr, L"Input"), m_pSink(pFilter) {}

HRESULT CSinkInputPin::CheckMediaType(const CMediaType* pmt) {
  return m_pSink->m_pConsumer->Accepts(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CSinkInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  return m_pSink->m_pConsumer->AllocatorRequirements(pProps);
}

HRESULT CSinkInputPin::Active() {
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    // State left from an earlier run is cleared before Begin, so a sink can be started again. The
    // base class is activated only once the consumer is ready.
    m_pSink->m_bFinished = false;
    ResetEvent(m_pSink->m_hDone);
    std::string error;
    HRESULT hr = m_pSink->m_pConsumer->Begin(CurrentMediaType(), &error);
    if (FAILED(hr)) {
      m_pSink->m_error.Set(error);
      return hr;
    }
  }
  return CBaseInputPin::Active();
}

HRESULT CSinkInputPin::Inactive() {
  // Decommitting the allocator first frees an upstream thread that waits for a buffer.
  HRESULT hr = CBaseInputPin::Inactive();
  // Waits for a sample being consumed, so none is consumed once Stop returns.
  CAutoLock lock(&m_pSink->m_csReceive);
  // A probe's EndOfStream leaves m_bFinished false, so its consumer is finished here even if the
  // stream had ended.
  if (!m_pSink->m_bFinished) {
    // Stopped before end of stream: a writer still leaves a file whose header matches its data.
    std::string error;
    m_pSink->m_pConsumer->Finish(&error);
    m_pSink->m_bFinished = true;
  }
  return hr;
}

STDMETHODIMP CSinkInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr;
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    hr = CBaseInputPin::Receive(pSample);
    // The base class refuses samples here while flushing or stopped; S_FALSE is passed on upstream
    // as well as errors.
    if (hr != S_OK) return hr;
    // A stopping sink takes nothing more, even before its state reads Stopped.
    if (m_pSink->m_bStopping) return VFW_E_WRONG_STATE;
    if (m_pSink->IsRenderer() && m_pSink->m_bFinished) return VFW_E_SAMPLE_REJECTED_EOS;
    std::string error;
    hr = m_pSink->m_pConsumer->Consume(pSample, &error);
    StreamStats& stats = m_pSink->stats;
    // A sample counts as arrived even if the consumer failed on it.
    stats.samplesIn++;
    stats.bytesIn += pSample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeResult = pSample->GetTime(&start, &stop);
    // With both times set the stop is kept: a sample from 0 to 400000 gives 400000. A success
    // other than S_OK means there is a start but no stop, and an untimed sample leaves the last
    // value alone.
    if (timeResult == S_OK)
      stats.lastStop = stop;
    else if (SUCCEEDED(timeResult))
      stats.lastStop = start;
    if (FAILED(hr) && m_pSink->IsRenderer()) m_pSink->m_error.Set(error);
  }
  // The graph is told outside the receive lock: its event sink may wait for a Stop that waits for us.
  if (FAILED(hr) && m_pSink->IsRenderer()) {
    SetEvent(m_pSink->m_hDone);
    m_pSink->NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  // The sample is already consumed and counted when the block begins, so whoever returns from
  // WaitUntilBlocked finds it in the stats. The receive lock is free during the wait.
  if (m_pSink->m_bBlocking) {
    SetEvent(m_pSink->m_hBlocked);
    WaitForSingleObject(m_pSink->m_hRelease, INFINITE);
  }
  return hr;
}

STDMETHODIMP CSinkInputPin::EndOfStream() {
  if (!m_pSink->IsRenderer()) {
    m_pSink->stats.endOfStream = true;
    m_pSink->m_pConsumer->Note(SinkEvent::EndOfStream);
    SetEvent(m_pSink->m_hDone);
    return S_OK;
  }
  HRESULT hr;
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    // A second end of stream, or one during a flush, is accepted without another Finish or
    // EC_COMPLETE.
    if (IsFlushing() || m_pSink->m_bFinished) return S_OK;
    std::string error;
    hr = m_pSink->m_pConsumer->Finish(&error);
    m_pSink->m_bFinished = true;
    if (FAILED(hr))
      m_pSink->m_error.Set(error);
    else
      m_pSink->stats.endOfStream = true;
  }
  m_pSink->m_pConsumer->Note(SinkEvent::EndOfStream);
  SetEvent(m_pSink->m_hDone);
  if (FAILED(hr)) {
    m_pSink->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

STDMETHODIMP CSinkInputPin::BeginFlush() {
  // Flushing is switched on before the release, so the freed thread cannot deliver another sample
  // into the block.
  CBaseInputPin::BeginFlush();
  SetEvent(m_pSink->m_hRelease);  // a flush frees a blocked Receive, as a renderer's does
  m_pSink->m_pConsumer->Note(SinkEvent::BeginFlush);
  return S_OK;
}

STDMETHODIMP CSinkInputPin::EndFlush() {
  // The block is armed again before the base class accepts samples, or the first one after the
  // flush could slip through.
  if (m_pSink->m_bBlocking) ResetEvent(m_pSink->m_hRelease);
  ResetEvent(m_pSink->m_hBlocked);
  CBaseInputPin::EndFlush();
  m_pSink->m_pConsumer->Note(SinkEvent::EndFlush);
  return S_OK;
}

STDMETHODIMP CSinkInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  // The consumer has the segment's values before it is told of the event.
  m_pSink->m_pConsumer->NoteSegment(tStart, tStop, dRate);
  m_pSink->m_pConsumer->Note(SinkEvent::NewSegment);
  return S_OK;
}

CSinkFilter* CSinkFilter::Create(const wchar_t* name, SinkKind kind, std::unique_ptr<SinkConsumer> consumer) {
  SinkConsumer* raw = consumer.get();
  auto* sink = new CSinkFilter(name, kind, raw);
  sink->m_pOwned = std::move(consumer);
  // A new base-class object starts with a reference count of zero; this is the caller's reference.
  sink->AddRef();
  return sink;
}

CSinkFilter::CSinkFilter(const wchar_t* name, SinkKind kind, SinkConsumer* consumer)
    : CBaseFilter(name, nullptr, &m_csFilter, GUID_NULL),
      m_kind(kind),
      m_pConsumer(consumer),
      m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hRelease(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_hBlocked(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  HRESULT hr = S_OK;
  m_pPin = new CSinkInputPin(this, &m_csFilter, &hr);
}

CSinkFilter::~CSinkFilter() {
  delete m_pPin;
  CloseHandle(m_hDone);
  CloseHandle(m_hRelease);
  CloseHandle(m_hBlocked);
}

HRESULT STDMETHODCALLTYPE CSinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // GetMiscFlags answers renderer for either kind, so a probe must hide the interface, or the
  // graph would wait for an EC_COMPLETE it does not send.
  if (IsRenderer() && IsEqualIID(riid, IID_IAMFilterMiscFlags))
    return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSinkFilter::Stop() {
  // Refuse new samples and release a blocked Receive before taking the filter lock, as a renderer
  // must: the pin's Inactive then waits for a sample still being consumed.
  m_bStopping = true;
  SetEvent(m_hRelease);
  HRESULT hr = CBaseFilter::Stop();
  m_bStopping = false;
  return hr;
}

void CSinkFilter::Block() {
  m_bBlocking = true;
  ResetEvent(m_hBlocked);
  ResetEvent(m_hRelease);
}

void CSinkFilter::Unblock() {
  m_bBlocking = false;
  // The event stays set, so a Receive that read the flag just before it was cleared gets through
  // too.
  SetEvent(m_hRelease);
}

bool CSinkFilter::WaitUntilBlocked(DWORD timeoutMs) {
  return WaitForSingleObject(m_hBlocked, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace mivo
