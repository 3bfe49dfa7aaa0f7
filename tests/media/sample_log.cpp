/*
 * Logs the samples that pass through a Sample Grabber, so that a test can examine them afterwards.
 * CreateLoggingGrabber registers a SampleLog as the callback, and each delivery then enters
 * SampleCB. That reads and hashes the sample before taking the lock, which Samples and Bytes share
 * for their reads of the log.
 */
#include "sample_log.h"

#include <algorithm>
#include <cstring>

#include "counting_grabber.h"

namespace mivo_test {

uint64_t PayloadHash(const uint8_t* data, size_t length) {
  // FNV-1a over 64-bit words, then the tail bytes: fast enough for a few seconds of HD pictures.
  uint64_t h = 0xcbf29ce484222325ull ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, 8);
    h = (h ^ word) * 0x100000001b3ull;
    // Multiplication carries changes only towards higher bits; the shift brings them back down.
    h ^= h >> 29;
  }
  for (; i < length; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

STDMETHODIMP SampleLog::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == kIidSampleGrabberCB) {
    *ppv = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP SampleLog::SampleCB(double, IMediaSample* sample) {
  if (!sample) return S_OK;
  LoggedSample s;
  s.timeResult = sample->GetTime(&s.start, &s.stop);
  // IsPreroll answers no with S_FALSE, itself a success code, hence the exact comparison.
  s.preroll = sample->IsPreroll() == S_OK;
  s.length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  // Never past the buffer, whatever the sample claims.
  const bool readable =
      SUCCEEDED(sample->GetPointer(&data)) && data && s.length > 0 && s.length <= sample->GetSize();
  if (readable && m_rows.empty()) s.hash = PayloadHash(data, static_cast<size_t>(s.length));
  if (readable && !m_rows.empty()) {
    const size_t length = static_cast<size_t>(s.length);
    for (const HashedRows& run : m_rows)
      for (size_t r = 0; r < run.rows; ++r) {
        const size_t at = run.offset + r * run.stride;
        if (at >= length) break;
        // The factor makes row order count. A last row is clipped: at 96 of 100 bytes, a 16-byte
        // row hashes 4.
        s.hash = s.hash * 31 + PayloadHash(data + at, std::min(run.rowBytes, length - at));
      }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // Before the push, size() is this sample's index: an m_keep of 2 keeps payloads 0 and 1.
  if (readable && m_samples.size() < m_keep) s.payload.assign(data, data + s.length);
  m_samples.push_back(std::move(s));
  return S_OK;
}

std::vector<LoggedSample> SampleLog::Samples() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_samples;
}

int64_t SampleLog::Bytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  int64_t bytes = 0;
  // Adds reported lengths, even for samples whose bytes were not readable.
  for (const LoggedSample& s : m_samples) bytes += s.length;
  return bytes;
}

HRESULT CreateLoggingGrabber(SampleLog* log, const AM_MEDIA_TYPE* type, IBaseFilter** grabber) {
  *grabber = nullptr;
  ComPtr<IBaseFilter> filter;
  HRESULT hr = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                filter.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  ComPtr<ISampleGrabber> control;
  hr = filter->QueryInterface(kIidSampleGrabber, control.ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr) && type) hr = control->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
  // 0 selects SampleCB; 1 would select BufferCB, which returns E_NOTIMPL here.
  if (SUCCEEDED(hr)) hr = control->SetCallback(log, 0);
  if (FAILED(hr)) return hr;
  *grabber = filter.Detach();
  return S_OK;
}

}  // namespace mivo_test
