#include "sink_filter.h"

#include <string>

namespace mivo {

CSinkInputPin::CSinkInputPin(CSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr, const wchar_t* name,
                             SinkConsumer* consumer)
    : CBaseInputPin(L"Sink pin", pFilter, pLock, phr, name), m_pSink(pFilter), m_pConsumer(consumer) {}

HRESULT CSinkInputPin::CheckMediaType(const CMediaType* pmt) {
  return m_pConsumer->Accepts(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CSinkInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  return m_pConsumer->AllocatorRequirements(pProps);
}

HRESULT CSinkInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  // Called under the filter lock: the next stream gets a free pin of its own, unless one is
  // free already (a pin disconnected and connected again).
  if (FAILED(hr) || m_pSink->m_inputs != SinkInputs::OnePerStream) return hr;
  for (int i = 0; i < m_pSink->GetPinCount(); ++i) {
    CBasePin* pin = m_pSink->GetPin(i);
    if (pin != this && !pin->IsConnected()) return hr;
  }
  m_pSink->AddPin();
  return hr;
}

HRESULT CSinkInputPin::Active() {
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    m_bFinished = false;
    ResetEvent(m_pSink->m_hDone);
    std::string error;
    HRESULT hr = m_pConsumer->Begin(CurrentMediaType(), &error);
    if (FAILED(hr)) {
      m_pSink->m_error.Set(error);
      return hr;
    }
  }
  return CBaseInputPin::Active();
}

HRESULT CSinkInputPin::Inactive() {
  HRESULT hr = CBaseInputPin::Inactive();
  // Waits for a sample being consumed, so none is consumed once Stop returns.
  CAutoLock lock(&m_pSink->m_csReceive);
  if (!m_bFinished) {
    // Stopped before end of stream: a writer still leaves a file whose header matches its data.
    std::string error;
    bool all = false;
    m_pSink->FinishPin(this, &error, &all);
  }
  return hr;
}

STDMETHODIMP CSinkInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr;
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    // A stopping sink takes nothing more, even before its state reads Stopped.
    if (m_pSink->m_bStopping) return VFW_E_WRONG_STATE;
    if (m_pSink->IsRenderer() && m_bFinished) return VFW_E_SAMPLE_REJECTED_EOS;
    std::string error;
    hr = m_pConsumer->Consume(pSample, &error);
    StreamStats& stats = m_pSink->stats;
    stats.samplesIn++;
    stats.bytesIn += pSample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeResult = pSample->GetTime(&start, &stop);
    long long reached = -1;
    if (timeResult == S_OK)
      reached = stop;
    else if (SUCCEEDED(timeResult))
      reached = start;
    // With several streams the furthest of them counts.
    if (reached >= 0 && (m_pSink->GetPinCount() == 1 || reached > stats.lastStop)) stats.lastStop = reached;
    if (FAILED(hr) && m_pSink->IsRenderer()) m_pSink->m_error.Set(error);
  }
  // The graph is told outside the receive lock: its event sink may wait for a Stop that waits for us.
  if (FAILED(hr) && m_pSink->IsRenderer()) {
    SetEvent(m_pSink->m_hDone);
    m_pSink->NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  if (m_pSink->m_bBlocking) {
    SetEvent(m_pSink->m_hBlocked);
    WaitForSingleObject(m_pSink->m_hRelease, INFINITE);
  }
  return hr;
}

STDMETHODIMP CSinkInputPin::EndOfStream() {
  if (!m_pSink->IsRenderer()) {
    m_pSink->stats.endOfStream = true;
    m_pConsumer->Note(SinkEvent::EndOfStream);
    SetEvent(m_pSink->m_hDone);
    return S_OK;
  }
  HRESULT hr;
  bool all = false;
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    if (IsFlushing() || m_bFinished) return S_OK;
    std::string error;
    hr = m_pSink->FinishPin(this, &error, &all);
    if (FAILED(hr))
      m_pSink->m_error.Set(error);
    else if (all)
      m_pSink->stats.endOfStream = true;
  }
  m_pConsumer->Note(SinkEvent::EndOfStream);
  if (FAILED(hr)) {
    SetEvent(m_pSink->m_hDone);
    m_pSink->NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  // The graph counts the filter once: it completes when the last of its streams ends.
  if (!all) return S_OK;
  SetEvent(m_pSink->m_hDone);
  m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

STDMETHODIMP CSinkInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  SetEvent(m_pSink->m_hRelease);  // a flush frees a blocked Receive, as a renderer's does
  m_pConsumer->Note(SinkEvent::BeginFlush);
  return S_OK;
}

STDMETHODIMP CSinkInputPin::EndFlush() {
  if (m_pSink->m_bBlocking) ResetEvent(m_pSink->m_hRelease);
  ResetEvent(m_pSink->m_hBlocked);
  CBaseInputPin::EndFlush();
  m_pConsumer->Note(SinkEvent::EndFlush);
  return S_OK;
}

STDMETHODIMP CSinkInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  m_pConsumer->NoteSegment(tStart, tStop, dRate);
  m_pConsumer->Note(SinkEvent::NewSegment);
  return S_OK;
}

CSinkFilter* CSinkFilter::Create(const wchar_t* name, SinkKind kind, std::unique_ptr<SinkConsumer> consumer,
                                 SinkInputs inputs) {
  SinkConsumer* raw = consumer.get();
  auto* sink = new CSinkFilter(name, kind, raw, inputs);
  sink->m_pOwned = std::move(consumer);
  sink->AddRef();
  return sink;
}

CSinkFilter::CSinkFilter(const wchar_t* name, SinkKind kind, SinkConsumer* consumer, SinkInputs inputs)
    : CBaseFilter(name, nullptr, &m_csFilter, GUID_NULL),
      m_kind(kind),
      m_pConsumer(consumer),
      m_inputs(inputs),
      m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hRelease(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      m_hBlocked(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  m_pins.reserve(inputs == SinkInputs::One ? 1 : kMaxPins);
  CAutoLock lock(&m_csFilter);
  AddPin();
}

void CSinkFilter::AddPin() {
  const int n = m_pinCount.load(std::memory_order_relaxed);
  if (n >= static_cast<int>(m_pins.capacity())) return;  // the last pin stays the last free one
  HRESULT hr = S_OK;
  std::wstring name = m_inputs == SinkInputs::One ? std::wstring(L"Input") : L"Input " + std::to_wstring(n);
  // A sink of one pin is often its own consumer, not yet built here: only a sink of a pin per
  // stream asks its consumer for the pin's.
  SinkConsumer* consumer = m_inputs == SinkInputs::One ? m_pConsumer : m_pConsumer->ForPin(n);
  m_pins.push_back(new CSinkInputPin(this, &m_csFilter, &hr, name.c_str(), consumer));
  m_pinCount.store(n + 1, std::memory_order_release);
  IncrementPinVersion();
}

CBasePin* CSinkFilter::GetPin(int n) {
  return n >= 0 && n < m_pinCount.load(std::memory_order_acquire) ? m_pins[static_cast<size_t>(n)] : nullptr;
}

HRESULT CSinkFilter::FinishPin(CSinkInputPin* pin, std::string* error, bool* all) {
  HRESULT hr = pin->m_pConsumer->Finish(error);
  pin->m_bFinished = true;
  *all = true;
  for (int i = 0; i < GetPinCount(); ++i)
    if (m_pins[static_cast<size_t>(i)]->IsConnected() && !m_pins[static_cast<size_t>(i)]->m_bFinished) *all = false;
  return hr;
}

std::string CSinkFilter::Summary() {
  CAutoLock lock(&m_csReceive);
  return m_pConsumer->Summary();
}

CSinkFilter::~CSinkFilter() {
  for (CSinkInputPin* pin : m_pins) delete pin;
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
