/*
 * Creates a Sample Grabber whose callback counts each sample, copies it if recording is on, and
 * signals an event. SampleCB runs on the streaming thread while the test reads from its own, so
 * the count is atomic and the records are copied under a mutex.
 */
#include "counting_grabber.h"

namespace mivo_test {

CountingGrabberCallback::CountingGrabberCallback() : m_hCounted(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CountingGrabberCallback::~CountingGrabberCallback() { CloseHandle(m_hCounted); }

STDMETHODIMP CountingGrabberCallback::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == kIidSampleGrabberCB) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    // No AddRef here: the counts are constants, and the owner alone decides the lifetime.
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CountingGrabberCallback::SampleCB(double, IMediaSample* sample) {
  if (m_record && sample) {
    GrabbedSample g;
    g.timeResult = sample->GetTime(&g.start, &g.stop);
    g.discontinuity = sample->IsDiscontinuity() == S_OK;
    g.syncPoint = sample->IsSyncPoint() == S_OK;
    g.preroll = sample->IsPreroll() == S_OK;
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    // Never past the buffer, whatever the sample claims.
    if (SUCCEEDED(sample->GetPointer(&data)) && data && length > 0 && length <= sample->GetSize())
      g.payload.assign(data, data + length);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.push_back(std::move(g));
  }
  // The count rises after the record is stored, so a test that waited for a count finds those
  // recorded samples in Samples.
  ++m_count;
  SetEvent(m_hCounted);
  return S_OK;
}

std::vector<GrabbedSample> CountingGrabberCallback::Samples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_samples;
}

void CountingGrabberCallback::ClearSamples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_samples.clear();
}

bool CountingGrabberCallback::WaitForCount(long count, DWORD timeoutMs) {
  const DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    if (Count() >= count) return true;
    const DWORD now = GetTickCount();
    // The signed difference survives the tick wrap: deadline 0x10 and now 0xFFFFFFF0 leave 32 ms.
    // Bounds must stay below 2^31 ms; INFINITE would count as already expired.
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    // Several samples may merge into one signal, so the loop rereads the count after each wake-up.
    WaitForSingleObject(m_hCounted, deadline - now);
  }
}

HRESULT CreateCountingGrabber(CountingGrabberCallback* callback, IBaseFilter** grabber) {
  *grabber = nullptr;
  HRESULT hr = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(grabber));
  if (FAILED(hr)) return hr;
  ComPtr<ISampleGrabber> control;
  hr = (*grabber)->QueryInterface(kIidSampleGrabber, control.ReleaseAndGetVoidAddress());
  // Method 0 selects SampleCB; 1 would select BufferCB, which is not implemented here.
  if (SUCCEEDED(hr)) hr = control->SetCallback(callback, 0);
  if (FAILED(hr)) {
    (*grabber)->Release();
    *grabber = nullptr;
  }
  return hr;
}

}  // namespace mivo_test
