/*
 * Ends a stream in a SampleConsumer: the pin opens it with Begin on activation, passes samples to
 * Consume, and closes it with Finish at end of stream or on stop. m_bFinished, under the receive
 * lock, keeps a normal end and a later stop from both calling Finish. The outcome reaches the
 * runner through the done event, a graph event and the first stored error.
 */
#include "host_sink.h"

#include "hresult_names.h"

namespace mivograph {

CHostSinkPin::CHostSinkPin(CHostSink* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"mivograph sink pin", pFilter, pLock, phr, L"Input"), m_pSink(pFilter) {}

HRESULT CHostSinkPin::CheckMediaType(const CMediaType* pmt) {
  return m_pSink->m_pConsumer->Accepts(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Prepares for another run as well as the first: the done event is manual-reset, so it would still
// be signalled from the previous run.
HRESULT CHostSinkPin::Active() {
  CAutoLock lock(&m_pSink->m_csReceive);
  m_pSink->m_bFinished = false;
  ResetEvent(m_pSink->m_hDone);
  std::string error;
  HRESULT hr = m_pSink->m_pConsumer->Begin(CurrentMediaType(), &error);
  if (FAILED(hr)) {
    m_pSink->SetStreamingError(error);
    return hr;
  }
  return CBaseInputPin::Active();
}

HRESULT CHostSinkPin::Inactive() {
  // The base class decommits the allocator first. Taking the receive lock afterwards waits for a
  // Receive in progress, so Finish cannot run in the middle of a Consume.
  HRESULT hr = CBaseInputPin::Inactive();
  CAutoLock lock(&m_pSink->m_csReceive);
  if (!m_pSink->m_bFinished) {
    // Stopped before end of stream: still leave a file whose header matches its data.
    std::string error;
    m_pSink->m_pConsumer->Finish(&error);
    m_pSink->m_bFinished = true;
  }
  return hr;
}

STDMETHODIMP CHostSinkPin::Receive(IMediaSample* pSample) {
  // The base class refuses samples while flushing or stopped. S_FALSE is a success code, so the
  // test is for S_OK and not for failure.
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  CAutoLock lock(&m_pSink->m_csReceive);
  if (m_pSink->m_bFinished) return VFW_E_SAMPLE_REJECTED_EOS;
  std::string error;
  hr = m_pSink->m_pConsumer->Consume(pSample, &error);
  ElementStats& stats = m_pSink->stats;
  // Counted whatever Consume returned, so a sample that ends the run is included.
  stats.samplesIn++;
  stats.bytesIn += pSample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timeResult = pSample->GetTime(&start, &stop);
  // S_OK means both times are set; another success code means there is a start but no stop, so the
  // start stands in. With no times at all, lastStop keeps its value.
  if (timeResult == S_OK)
    stats.lastStop = stop;
  else if (SUCCEEDED(timeResult))
    stats.lastStop = start;
  if (FAILED(hr)) {
    m_pSink->SetStreamingError(error);
    SetEvent(m_pSink->m_hDone);
    m_pSink->NotifyEvent(EC_ERRORABORT, hr, 0);
  }
  return hr;
}

STDMETHODIMP CHostSinkPin::EndOfStream() {
  {
    CAutoLock lock(&m_pSink->m_csReceive);
    // A second end of stream, or one after a stop, must not finish the consumer or signal
    // completion again.
    if (IsFlushing() || m_pSink->m_bFinished) return S_OK;
    std::string error;
    HRESULT hr = m_pSink->m_pConsumer->Finish(&error);
    m_pSink->m_bFinished = true;
    if (FAILED(hr)) {
      m_pSink->SetStreamingError(error);
      SetEvent(m_pSink->m_hDone);
      m_pSink->NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
    m_pSink->stats.endOfStream = true;
  }
  // Signalled after the lock is released and after Finish, so whoever wakes up finds the
  // consumer's work complete.
  SetEvent(m_pSink->m_hDone);
  m_pSink->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

CHostSink* CHostSink::Create(const wchar_t* name, std::unique_ptr<SampleConsumer> consumer) {
  auto* sink = new CHostSink(name, std::move(consumer));
  sink->AddRef();
  return sink;
}

CHostSink::CHostSink(const wchar_t* name, std::unique_ptr<SampleConsumer> consumer)
    : CBaseFilter(name, nullptr, &m_csFilter, GUID_NULL),
      m_pConsumer(std::move(consumer)),
      m_hDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  HRESULT hr = S_OK;
  m_pPin = new CHostSinkPin(this, &m_csFilter, &hr);
}

CHostSink::~CHostSink() {
  // The pin shares the filter's reference count, so the filter has to delete it.
  delete m_pPin;
  CloseHandle(m_hDone);
}

HRESULT STDMETHODCALLTYPE CHostSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

std::string CHostSink::StreamingError() {
  CAutoLock lock(&m_csError);
  return m_error;
}

void CHostSink::SetStreamingError(const std::string& error) {
  CAutoLock lock(&m_csError);
  // The first error is the cause; later ones are often its consequences.
  if (m_error.empty()) m_error = error;
}

}  // namespace mivograph
