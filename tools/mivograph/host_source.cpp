#include "host_source.h"

#include "hresult_names.h"

namespace mivograph {

namespace {

// How many samples a live source's buffers hold: its allocator's count, and so how far it can
// shift its stamps without a buffer downstream.
const long kBuffers = 4;

}  // namespace

CHostSourcePin::CHostSourcePin(CHostSource* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"mivograph source pin", pFilter, pLock, phr, L"Output"),
      m_pSource(pFilter),
      m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hRunning(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hAdvise(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  if (!m_hStop || !m_hRunning || !m_hAdvise) *phr = E_OUTOFMEMORY;
}

CHostSourcePin::~CHostSourcePin() {
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  for (HANDLE h : {m_hStop, m_hRunning, m_hAdvise})
    if (h) CloseHandle(h);
}

HRESULT STDMETHODCALLTYPE CHostSourcePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (m_pSource->m_bLive) {
    if (riid == IID_IAMPushSource) return GetInterface(static_cast<IAMPushSource*>(this), ppv);
    if (riid == IID_IAMLatency) return GetInterface(static_cast<IAMLatency*>(this), ppv);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// A block is delivered one block after its capture began.
STDMETHODIMP CHostSourcePin::GetLatency(REFERENCE_TIME* prtLatency) {
  if (!prtLatency) return E_POINTER;
  *prtLatency = m_pSource->m_pGenerator->SampleDuration();
  return S_OK;
}

// 0: live, time stamps in the graph clock's stream time, no rate matching of its own.
STDMETHODIMP CHostSourcePin::GetPushSourceFlags(ULONG* pFlags) {
  if (!pFlags) return E_POINTER;
  *pFlags = 0;
  return S_OK;
}

// The flags describe what the source does, which no caller changes.
STDMETHODIMP CHostSourcePin::SetPushSourceFlags(ULONG) { return E_NOTIMPL; }

STDMETHODIMP CHostSourcePin::SetStreamOffset(REFERENCE_TIME rtOffset) {
  m_streamOffset = rtOffset;
  REFERENCE_TIME max = 0;
  GetMaxStreamOffset(&max);
  return rtOffset > max ? S_FALSE : S_OK;
}

STDMETHODIMP CHostSourcePin::GetStreamOffset(REFERENCE_TIME* prtOffset) {
  if (!prtOffset) return E_POINTER;
  *prtOffset = m_streamOffset;
  return S_OK;
}

// What its buffers hold unless a caller said otherwise.
STDMETHODIMP CHostSourcePin::GetMaxStreamOffset(REFERENCE_TIME* prtMaxOffset) {
  if (!prtMaxOffset) return E_POINTER;
  REFERENCE_TIME max = m_maxStreamOffset;
  *prtMaxOffset = max > 0 ? max : kBuffers * m_pSource->m_pGenerator->SampleDuration();
  return S_OK;
}

STDMETHODIMP CHostSourcePin::SetMaxStreamOffset(REFERENCE_TIME rtMaxOffset) {
  if (rtMaxOffset < 0) return E_INVALIDARG;
  m_maxStreamOffset = rtMaxOffset;
  return S_OK;
}

HRESULT CHostSourcePin::CheckMediaType(const CMediaType* pmt) {
  return *pmt == m_pSource->m_pGenerator->Type() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CHostSourcePin::GetMediaType(int iPosition, CMediaType* pmt) {
  // Offers exactly one type, at position 0, the same one that CheckMediaType demands.
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(m_pSource->m_pGenerator->Type());
}

HRESULT CHostSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  ALLOCATOR_PROPERTIES request = *pRequest;
  if (request.cBuffers < kBuffers) request.cBuffers = kBuffers;
  if (request.cbBuffer < m_pSource->m_pGenerator->MaxSampleBytes())
    request.cbBuffer = m_pSource->m_pGenerator->MaxSampleBytes();
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= m_pSource->m_pGenerator->MaxSampleBytes() ? S_OK : E_FAIL;
}

HRESULT CHostSourcePin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  m_bStopping = false;
  ResetEvent(m_hStop);
  ResetEvent(m_hRunning);
  m_pSource->m_pGenerator->Rewind();
  m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// The device's time line starts with the first run after the pause; mivograph never pauses a
// running graph, so a later Run (after such a pause) keeps it rather than race the thread.
HRESULT CHostSourcePin::Run(REFERENCE_TIME tStart) {
  if (m_pSource->m_bLive && WaitForSingleObject(m_hRunning, 0) != WAIT_OBJECT_0) {
    m_tRunStart = tStart;
    m_pRunClock = m_pSource->Clock();
    SetEvent(m_hRunning);
  }
  return S_OK;
}

HRESULT CHostSourcePin::Inactive() {
  m_bStopping = true;
  SetEvent(m_hStop);
  // The decommit releases a GetDeliveryBuffer wait; a downstream Receive returns once its
  // filter stops, which the graph does before it stops us.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  m_pRunClock.Reset();
  return hr;
}

bool CHostSourcePin::WaitForRun() {
  HANDLE handles[2] = {m_hStop, m_hRunning};
  if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
  if (!m_pRunClock) {
    m_pSource->SetStreamingError("a live source needs the graph's clock, and the graph has none");
    m_pSource->NotifyEvent(EC_ERRORABORT, VFW_E_NO_CLOCK, 0);
    return false;
  }
  return true;
}

bool CHostSourcePin::WaitUntil(REFERENCE_TIME stop) {
  IReferenceClock* clock = m_pRunClock.Get();
  DWORD_PTR cookie = 0;
  HRESULT hr = clock->AdviseTime(m_tRunStart, stop, reinterpret_cast<HEVENT>(m_hAdvise), &cookie);
  if (SUCCEEDED(hr)) {
    HANDLE handles[2] = {m_hStop, m_hAdvise};
    DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (woke != WAIT_OBJECT_0 + 1) {
      clock->Unadvise(cookie);
      return false;
    }
    return true;
  }
  // A clock that takes no advise is read until it passes the time, waiting on the stop between.
  for (;;) {
    REFERENCE_TIME now = 0;
    hr = clock->GetTime(&now);
    if (FAILED(hr)) {
      m_pSource->SetStreamingError("the graph's clock gives no time: " + HresultName(hr));
      m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
      return false;
    }
    REFERENCE_TIME left = m_tRunStart + stop - now;
    if (left <= 0) return true;
    if (WaitForSingleObject(m_hStop, static_cast<DWORD>((left + 9999) / 10000)) == WAIT_OBJECT_0) return false;
  }
}

DWORD WINAPI CHostSourcePin::ThreadProc(void* self) {
  static_cast<CHostSourcePin*>(self)->Stream();
  return 0;
}

void CHostSourcePin::Stream() {
  SampleGenerator* generator = m_pSource->m_pGenerator.get();
  ElementStats& stats = m_pSource->stats;
  const bool live = m_pSource->m_bLive;
  if (live && !WaitForRun()) return;
  bool first = true;
  while (!m_bStopping) {
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr)) {
      if (!m_bStopping) {
        m_pSource->SetStreamingError("cannot get a buffer: " + HresultName(hr));
        m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
      }
      return;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = 0;
    REFERENCE_TIME start = 0, stop = 0;
    std::string error;
    hr = generator->Next(data, sample->GetSize(), &length, &start, &stop, &error);
    if (hr != S_OK) {
      sample.Reset();
      if (FAILED(hr)) {
        m_pSource->SetStreamingError(error);
        m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
      } else {
        stats.endOfStream = true;
        DeliverEndOfStream();
      }
      return;
    }
    if (live) {
      // Captured once the clock reaches the block's end; then stamped with the stream offset.
      if (!WaitUntil(stop)) return;
      const REFERENCE_TIME offset = m_streamOffset;
      start += offset;
      stop += offset;
    }
    sample->SetActualDataLength(length);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(first ? TRUE : FALSE);
    first = false;
    hr = Deliver(sample.Get());
    sample.Reset();
    stats.samplesOut++;
    stats.bytesOut += length;
    stats.lastStop = stop;
    if (hr != S_OK) {
      // S_FALSE: downstream wants no more; a failure while running ends the run.
      if (FAILED(hr) && !m_bStopping) {
        m_pSource->SetStreamingError("downstream refused a sample: " + HresultName(hr));
        m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
      } else if (hr == S_FALSE) {
        DeliverEndOfStream();
      }
      return;
    }
  }
}

CHostSource* CHostSource::Create(const wchar_t* name, std::unique_ptr<SampleGenerator> generator, bool live) {
  auto* source = new CHostSource(name, std::move(generator), live);
  source->AddRef();
  return source;
}

STDMETHODIMP CHostSource::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) {
  HRESULT hr = CBaseFilter::GetState(dwMilliSecsTimeout, pState);
  if (hr == S_OK && m_bLive && *pState == State_Paused) return VFW_S_CANT_CUE;
  return hr;
}

CHostSource::CHostSource(const wchar_t* name, std::unique_ptr<SampleGenerator> generator, bool live)
    : CBaseFilter(name, nullptr, &m_csFilter, GUID_NULL), m_pGenerator(std::move(generator)), m_bLive(live) {
  HRESULT hr = S_OK;
  m_pPin = new CHostSourcePin(this, &m_csFilter, &hr);
}

// Runs before the members are destroyed, so a thread the pin still waits for has its generator.
CHostSource::~CHostSource() { delete m_pPin; }

}  // namespace mivograph
