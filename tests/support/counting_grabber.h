// The platform's Sample Grabber with a callback that counts the samples passing through it, and
// the identifiers of the platform filters a graph test builds with it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <qedit.h>

#include "streams.h"

namespace mivo_test {

// MinGW-w64 declares these without defining them in an import library.
// {C1F400A0-3F08-11D3-9F0B-006008039E37}
static const CLSID kClsidSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
static const CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
static const IID kIidSampleGrabber = {0x6b652fff, 0x11fe, 0x4fce, {0x92, 0xad, 0x02, 0x66, 0xb5, 0xd7, 0xc7, 0x8f}};
static const IID kIidSampleGrabberCB = {0x0579154a, 0x2b53, 0x4994, {0xb0, 0xd0, 0xe7, 0x73, 0x14, 0x8e, 0xff, 0x85}};

// One sample as the grabber passed it on.
struct GrabbedSample {
  HRESULT timeResult = E_FAIL;
  REFERENCE_TIME start = 0, stop = 0;
  bool discontinuity = false, syncPoint = false, preroll = false;
  std::vector<uint8_t> payload;
};

// Lives as long as its owner; the grabber's references to it are not counted. Counts every
// sample; records them too once RecordSamples is called (the stress suite only counts).
class CountingGrabberCallback : public ISampleGrabberCB {
 public:
  CountingGrabberCallback();
  ~CountingGrabberCallback();
  CountingGrabberCallback(const CountingGrabberCallback&) = delete;
  CountingGrabberCallback& operator=(const CountingGrabberCallback&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP SampleCB(double time, IMediaSample* sample) override;
  STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

  long Count() const { return m_count.load(); }
  void RecordSamples() { m_record = true; }
  std::vector<GrabbedSample> Samples();
  void ClearSamples();
  // True once count samples have passed since the program began, false when the bound ran out.
  bool WaitForCount(long count, DWORD timeoutMs);
  // Auto-reset, set on every sample: for a caller that waits for this among other things.
  HANDLE CountedEvent() const { return m_hCounted; }

 private:
  std::atomic<long> m_count{0};
  std::atomic<bool> m_record{false};
  std::mutex m_mutex;  // guards m_samples; taken only for the copy in or out
  std::vector<GrabbedSample> m_samples;
  HANDLE m_hCounted;  // auto-reset, set on every sample
};

// A Sample Grabber that accepts any type and calls callback for every sample; referenced.
HRESULT CreateCountingGrabber(CountingGrabberCallback* callback, IBaseFilter** grabber);

}  // namespace mivo_test
