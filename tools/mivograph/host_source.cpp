/*
 * Pushes a generator's samples downstream from one thread per activation. Active commits the
 * allocator, rewinds the generator and starts the thread; Stream then repeats get buffer, fill,
 * stamp and deliver until the generator ends, something fails or Inactive asks it to stop. The
 * generator is used by the thread while it runs, which is why Active and Inactive wait for the
 * thread before anything else touches the generator or the handle.
 */
#include "host_source.h"

#include "hresult_names.h"

namespace mivograph {

CHostSourcePin::CHostSourcePin(CHostSource* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"mivograph source pin", pFilter, pLock, phr, L"Output"), m_pSource(pFilter) {}

CHostSourcePin::~CHostSourcePin() {
  // The thread uses this pin, so the pin's memory must not go away before it has ended.
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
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
  // Raises the downstream request where it is too small and otherwise keeps it: 1 buffer becomes
  // 4, while 10 stay 10.
  if (request.cBuffers < 4) request.cBuffers = 4;
  if (request.cbBuffer < m_pSource->m_pGenerator->MaxSampleBytes())
    request.cbBuffer = m_pSource->m_pGenerator->MaxSampleBytes();
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may grant less than was asked, and a buffer below MaxSampleBytes could not hold
  // the largest sample.
  return actual.cbBuffer >= m_pSource->m_pGenerator->MaxSampleBytes() ? S_OK : E_FAIL;
}

HRESULT CHostSourcePin::Active() {
  // The base class commits the allocator, which has to come before the thread starts, as
  // GetDeliveryBuffer fails on an uncommitted one.
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  m_bStopping = false;
  m_pSource->m_pGenerator->Rewind();
  m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  return m_hThread ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT CHostSourcePin::Inactive() {
  // Set before the decommit, so that Stream sees the failing GetDeliveryBuffer as a stop and does
  // not report an error.
  m_bStopping = true;
  // The decommit releases a GetDeliveryBuffer wait; a downstream Receive returns once its
  // filter stops, which the graph does before it stops us.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (m_hThread) {
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  return hr;
}

DWORD WINAPI CHostSourcePin::ThreadProc(void* self) {
  static_cast<CHostSourcePin*>(self)->Stream();
  return 0;
}

void CHostSourcePin::Stream() {
  SampleGenerator* generator = m_pSource->m_pGenerator.get();
  ElementStats& stats = m_pSource->stats;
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
    // Anything but S_OK means no sample was produced. The buffer goes back to the allocator before
    // the end of stream or the error is reported.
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
    sample->SetActualDataLength(length);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    // Each activation starts a new thread and so a new local flag, which marks the first sample
    // after every restart.
    sample->SetDiscontinuity(first ? TRUE : FALSE);
    first = false;
    hr = Deliver(sample.Get());
    sample.Reset();
    // Counts samples handed to Deliver, including one that downstream refused.
    stats.samplesOut++;
    stats.bytesOut += length;
    stats.lastStop = stop;
    if (hr != S_OK) {
      // S_FALSE: downstream wants no more; a failure while running ends the run.
      if (FAILED(hr) && !m_bStopping) {
        m_pSource->SetStreamingError("downstream refused a sample: " + HresultName(hr));
        m_pSource->NotifyEvent(EC_ERRORABORT, hr, 0);
      } else if (hr == S_FALSE) {
        // The generator was not exhausted here, so stats.endOfStream stays false although
        // downstream gets its end of stream.
        DeliverEndOfStream();
      }
      return;
    }
  }
}

CHostSource* CHostSource::Create(const wchar_t* name, std::unique_ptr<SampleGenerator> generator) {
  auto* source = new CHostSource(name, std::move(generator));
  source->AddRef();
  return source;
}

CHostSource::CHostSource(const wchar_t* name, std::unique_ptr<SampleGenerator> generator)
    : CBaseFilter(name, nullptr, &m_csFilter, GUID_NULL), m_pGenerator(std::move(generator)) {
  HRESULT hr = S_OK;
  m_pPin = new CHostSourcePin(this, &m_csFilter, &hr);
}

// Runs before the members are destroyed, so a thread the pin still waits for has its generator.
CHostSource::~CHostSource() { delete m_pPin; }

}  // namespace mivograph
