/*
 * Ends a stream by recording what arrives and returning the faults its plan calls for. The
 * connection calls ask the plan before the base class acts, whereas Receive and EndOfStream leave
 * their record even when they then fail. The streaming side writes the records under m_csRecords
 * and signals an event; a test waits on it, reads copies, and calls Clear before reusing the sink.
 */
#include "failing_sink.h"

namespace mivo_test {

CFailingSinkPin::CFailingSinkPin(CFailingSink* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Failing sink pin", pFilter, pLock, phr, L"Input"), m_pSink(pFilter) {}

STDMETHODIMP CFailingSinkPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  HRESULT fault = S_OK;
  if (m_pSink->m_plan->Fails(NeighbourCall::ReceiveConnection, &fault)) return fault;
  return CBaseInputPin::ReceiveConnection(pConnector, pmt);
}

STDMETHODIMP CFailingSinkPin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  HRESULT fault = S_OK;
  if (m_pSink->m_plan->Fails(NeighbourCall::QueryAccept, &fault)) return fault;
  return CBaseInputPin::QueryAccept(pmt);
}

STDMETHODIMP CFailingSinkPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = m_pSink->m_pOwnAllocator;
  // Null here means the platform's allocator could not be created with the sink.
  if (!*ppAllocator) return VFW_E_NO_ALLOCATOR;
  (*ppAllocator)->AddRef();
  return S_OK;
}

// Like a renderer that draws into its own surfaces: upstream writes into our buffers or not at all.
STDMETHODIMP CFailingSinkPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  // The pointer must be the very one GetAllocator handed out, so that SetProperties, Commit and
  // GetBuffer pass through the failing wrapper.
  if (!pAllocator || pAllocator != m_pSink->m_pOwnAllocator) return VFW_E_NO_ALLOCATOR;
  return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

STDMETHODIMP CFailingSinkPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // A sample the base class turns away, as during a flush, is neither recorded nor put to the
  // plan.
  if (hr != S_OK) return hr;
  m_pSink->Record(pSample);
  HRESULT fault = S_OK;
  if (m_pSink->m_plan->Fails(NeighbourCall::Receive, &fault)) return fault;
  return S_OK;
}

STDMETHODIMP CFailingSinkPin::EndOfStream() {
  // Counted before it is noted: a test that saw the end of stream reads the plan's counts next.
  HRESULT fault = S_OK;
  const bool fails = m_pSink->m_plan->Fails(NeighbourCall::EndOfStream, &fault);
  {
    CAutoLock lock(&m_pSink->m_csRecords);
    ++m_pSink->m_eos;
  }
  m_pSink->Noted();
  return fails ? fault : S_OK;
}


STDMETHODIMP CFailingSinkPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  {
    CAutoLock lock(&m_pSink->m_csRecords);
    ++m_pSink->m_segments;
  }
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

CFailingSink* CFailingSink::Create(FaultPlan* plan) {
  auto* sink = new CFailingSink(plan);
  // A CBaseFilter starts with a count of 0; this makes the caller's reference.
  sink->AddRef();
  return sink;
}

CFailingSink::CFailingSink(FaultPlan* plan)
    : CBaseFilter(L"Failing sink", nullptr, &m_csFilter, GUID_NULL),
      m_plan(plan),
      m_hChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  HRESULT hr = S_OK;
  m_pPin = new CFailingSinkPin(this, &m_csFilter, &hr);
  m_pOwnAllocator = CFailingAllocator::Create(plan);
}

CFailingSink::~CFailingSink() {
  // The pin goes first, as its base class may still hold a reference to the allocator.
  delete m_pPin;
  if (m_pOwnAllocator) m_pOwnAllocator->Release();
  CloseHandle(m_hChanged);
}

void CFailingSink::Record(IMediaSample* pSample) {
  // Keeps the recorder's own allocations out of the numbering and the live tally.
  AllocationsExempt exempt;
  RecordedSample r;
  BYTE* data = nullptr;
  r.length = pSample->GetActualDataLength();
  // Bytes are copied only when the length fits the buffer. Otherwise the payload stays empty while
  // the odd length is kept, so a comparison still shows the difference.
  if (SUCCEEDED(pSample->GetPointer(&data)) && data && r.length > 0 && r.length <= pSample->GetSize())
    r.payload.assign(data, data + r.length);
  r.timeResult = pSample->GetTime(&r.start, &r.stop);
  r.sync = pSample->IsSyncPoint() == S_OK;
  r.preroll = pSample->IsPreroll() == S_OK;
  r.discontinuity = pSample->IsDiscontinuity() == S_OK;
  AM_MEDIA_TYPE* pmt = nullptr;
  if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
    // GetMediaType hands over a copy that the caller must free; only its presence is recorded.
    r.hasType = true;
    DeleteMediaType(pmt);
  }
  {
    CAutoLock lock(&m_csRecords);
    m_samples.push_back(std::move(r));
  }
  Noted();
}

void CFailingSink::Noted() { SetEvent(m_hChanged); }

std::vector<RecordedSample> CFailingSink::Samples() {
  AllocationsExempt exempt;
  CAutoLock lock(&m_csRecords);
  return m_samples;
}

long CFailingSink::EndOfStreamCalls() {
  CAutoLock lock(&m_csRecords);
  return m_eos;
}

long CFailingSink::NewSegments() {
  CAutoLock lock(&m_csRecords);
  return m_segments;
}

void CFailingSink::Clear() {
  AllocationsExempt exempt;
  CAutoLock lock(&m_csRecords);
  m_samples.clear();
  // clear alone would keep the vector's storage allocated.
  m_samples.shrink_to_fit();
  m_eos = 0;
  m_segments = 0;
}

bool CFailingSink::WaitForEndOfStream(DWORD timeoutMs) {
  const DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    // Samples set the same event, so a wake-up proves nothing and the count is read again. Reading
    // it before the wait also catches an end of stream that came earlier.
    if (EndOfStreamCalls() > 0) return true;
    const DWORD now = GetTickCount();
    // The signed difference survives the tick counter's wrap: with a deadline of 0x10 and now at
    // 0xFFFFFFF8, 24 ms remain. It holds for timeouts below 2^31 ms; INFINITE would read as -1 and
    // return at once.
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    WaitForSingleObject(m_hChanged, deadline - now);
  }
}

}  // namespace mivo_test
