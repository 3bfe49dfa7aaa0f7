#include "test_sink.h"

#include <cstring>

namespace mivo_test {

CTestSinkPin::CTestSinkPin(CTestSink* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Test sink pin", pFilter, pLock, phr, L"Input"), m_pSink(pFilter) {}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* pmt) {
  if (!m_pSink->acceptType) return S_OK;
  return m_pSink->acceptType(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CTestSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  if (m_pSink->requirements.cBuffers <= 0) return E_NOTIMPL;
  *pProps = m_pSink->requirements;
  return S_OK;
}

STDMETHODIMP CTestSinkPin::Receive(IMediaSample* pSample) {
  long index;
  {
    CAutoLock admit(&m_pSink->m_csAdmit);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK) return hr;
    // A stopping renderer takes nothing more, even before its state reads Stopped.
    if (m_pSink->m_bStopping) return VFW_E_WRONG_STATE;
    index = m_pSink->Record(pSample);
  }
  if (m_pSink->m_bBlocking) {
    SetEvent(m_pSink->m_hBlocked);
    WaitForSingleObject(m_pSink->m_hRelease, INFINITE);
  }
  if (m_pSink->refuseAfter >= 0 && index < m_pSink->refuseAfter) return S_OK;
  return m_pSink->receiveResult;
}

long CTestSink::Record(IMediaSample* pSample) {
  ReceivedSample r;
  BYTE* data = nullptr;
  r.actualLength = pSample->GetActualDataLength();
  r.bufferSize = pSample->GetSize();
  if (SUCCEEDED(pSample->GetPointer(&data)) && data && r.actualLength > 0 && r.actualLength <= r.bufferSize) {
    r.payload.assign(data, data + r.actualLength);
  }
  r.timeResult = pSample->GetTime(&r.start, &r.stop);
  r.syncPoint = pSample->IsSyncPoint() == S_OK;
  r.preroll = pSample->IsPreroll() == S_OK;
  r.discontinuity = pSample->IsDiscontinuity() == S_OK;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
    r.hasType = true;
    r.type = *pmt;
    DeleteMediaType(pmt);
  }
  long index;
  {
    CAutoLock lock(&m_csData);
    index = static_cast<long>(m_samples.size());
    m_samples.push_back(std::move(r));
    m_events.push_back(SinkEvent::Sample);
  }
  SetEvent(m_hChanged);
  return index;
}

STDMETHODIMP CTestSinkPin::EndOfStream() {
  {
    CAutoLock lock(&m_pSink->m_csData);
    ++m_pSink->m_eos;
  }
  m_pSink->Record(SinkEvent::EndOfStream);
  return S_OK;
}

STDMETHODIMP CTestSinkPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  SetEvent(m_pSink->m_hRelease);  // a flush frees a blocked Receive, as a renderer's does
  m_pSink->Record(SinkEvent::BeginFlush);
  return S_OK;
}

STDMETHODIMP CTestSinkPin::EndFlush() {
  if (m_pSink->m_bBlocking) ResetEvent(m_pSink->m_hRelease);
  ResetEvent(m_pSink->m_hBlocked);
  CBaseInputPin::EndFlush();
  m_pSink->Record(SinkEvent::EndFlush);
  return S_OK;
}

STDMETHODIMP CTestSinkPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  {
    CAutoLock lock(&m_pSink->m_csData);
    m_pSink->segmentStart = tStart;
    m_pSink->segmentStop = tStop;
    m_pSink->segmentRate = dRate;
  }
  m_pSink->Record(SinkEvent::NewSegment);
  return S_OK;
}

HRESULT CTestSinkPin::Inactive() { return CBaseInputPin::Inactive(); }

CTestSink* CTestSink::Create() {
  auto* sink = new CTestSink();
  sink->AddRef();
  return sink;
}

CTestSink::CTestSink() : CBaseFilter(L"Test sink", nullptr, &m_csFilter, GUID_NULL) {
  HRESULT hr = S_OK;
  m_pPin = new CTestSinkPin(this, &m_csFilter, &hr);
  m_hChanged = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_hRelease = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  m_hBlocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CTestSink::~CTestSink() {
  delete m_pPin;
  CloseHandle(m_hChanged);
  CloseHandle(m_hRelease);
  CloseHandle(m_hBlocked);
}

STDMETHODIMP CTestSink::Stop() {
  // Refuse new samples, then release a blocked Receive before taking the filter lock, as a
  // renderer must: otherwise a sample queued upstream could slip in while the stop is under way.
  m_bStopping = true;
  SetEvent(m_hRelease);
  HRESULT hr;
  {
    // Waits for a Receive between its state check and its record, so none records after this.
    CAutoLock admit(&m_csAdmit);
    hr = CBaseFilter::Stop();
  }
  m_bStopping = false;
  return hr;
}

void CTestSink::Block() {
  m_bBlocking = true;
  ResetEvent(m_hBlocked);
  ResetEvent(m_hRelease);
}

void CTestSink::Unblock() {
  m_bBlocking = false;
  SetEvent(m_hRelease);
}

bool CTestSink::WaitUntilBlocked(DWORD timeoutMs) {
  return WaitForSingleObject(m_hBlocked, timeoutMs) == WAIT_OBJECT_0;
}

void CTestSink::Record(SinkEvent e) {
  {
    CAutoLock lock(&m_csData);
    m_events.push_back(e);
  }
  SetEvent(m_hChanged);
}

bool CTestSink::WaitForSamples(size_t count, DWORD timeoutMs) {
  DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    if (SampleCount() >= count) return true;
    DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    WaitForSingleObject(m_hChanged, deadline - now);
  }
}

bool CTestSink::WaitForEndOfStream(DWORD timeoutMs) {
  DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    if (EndOfStreamCount() > 0) return true;
    DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    WaitForSingleObject(m_hChanged, deadline - now);
  }
}

std::vector<ReceivedSample> CTestSink::Samples() {
  CAutoLock lock(&m_csData);
  return m_samples;
}

std::vector<SinkEvent> CTestSink::Events() {
  CAutoLock lock(&m_csData);
  return m_events;
}

size_t CTestSink::SampleCount() {
  CAutoLock lock(&m_csData);
  return m_samples.size();
}

long CTestSink::EndOfStreamCount() {
  CAutoLock lock(&m_csData);
  return m_eos;
}

}  // namespace mivo_test
