/*
 * Counts the samples reaching one input pin and signals m_hDone once the number given to Expect is
 * in, so Expect must be called before the first sample is sent.
 */
#include "counting_sink.h"

namespace mivo_test {

CCountingPin::CCountingPin(CCountingSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"Counting pin", sink, lock, phr, L"Input"), m_pSink(sink) {}

STDMETHODIMP CCountingPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // The base class returns S_FALSE while flushing; such samples are not counted.
  if (hr != S_OK) return hr;
  BYTE* p = nullptr;
  pSample->GetPointer(&p);
  if (p && pSample->GetActualDataLength() > 0) m_pSink->m_checksum += p[pSample->GetActualDataLength() - 1];
  if (InterlockedIncrement(&m_pSink->m_count) == m_pSink->m_expected) SetEvent(m_pSink->m_hDone);
  return S_OK;
}

STDMETHODIMP CCountingPin::EndOfStream() {
  SetEvent(m_pSink->m_hDone);
  return S_OK;
}

CCountingSink::CCountingSink() : CBaseFilter(L"Counting sink", nullptr, &m_cs, GUID_NULL) {
  HRESULT hr = S_OK;
  m_pPin = new CCountingPin(this, &m_cs, &hr);
  m_hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CCountingSink::~CCountingSink() {
  delete m_pPin;
  CloseHandle(m_hDone);
}

void CCountingSink::Expect(long n) {
  // The count restarts, so earlier samples do not matter.
  m_count = 0;
  m_expected = n;
  ResetEvent(m_hDone);
}

}  // namespace mivo_test
