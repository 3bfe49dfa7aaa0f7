// The host's source elements: a filter with one output pin that pushes the samples of a
// generator from a streaming thread of its own, from pause until stop, then end of stream.
// A live source behaves as a capture device: nothing while paused (GetState says
// VFW_S_CANT_CUE), and once running each sample goes out when the graph's clock reaches its
// stop time, the run's start plus the generator's stamp: the device has then captured it. Its pin
// answers IAMPushSource (and so IAMLatency): flags 0, since the stamps are the graph clock's
// stream time; one sample's length of latency; the stream offset added to every stamp.
#pragma once
#include "streams.h"

#include <atomic>
#include <memory>
#include <string>

#include "element_stats.h"
#include "first_error.h"

namespace mivograph {

// The content and times of a source; knows nothing of pins or threads.
class SampleGenerator {
 public:
  virtual ~SampleGenerator() = default;
  virtual const CMediaType& Type() const = 0;
  virtual long MaxSampleBytes() const = 0;
  // One full sample's length on the time line: a live source's latency.
  virtual REFERENCE_TIME SampleDuration() const = 0;
  virtual void Rewind() = 0;
  // Fills the next sample: S_OK, S_FALSE past the last one, or a failure with *error set.
  virtual HRESULT Next(BYTE* buffer, long size, long* length, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                       std::string* error) = 0;
};

class CHostSource;

class CHostSourcePin : public CBaseOutputPin, public IAMPushSource {
 public:
  CHostSourcePin(CHostSource* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CHostSourcePin() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // IAMLatency, IAMPushSource: answered by a live source's pin only.
  STDMETHODIMP GetLatency(REFERENCE_TIME* prtLatency) override;
  STDMETHODIMP GetPushSourceFlags(ULONG* pFlags) override;
  STDMETHODIMP SetPushSourceFlags(ULONG Flags) override;
  STDMETHODIMP SetStreamOffset(REFERENCE_TIME rtOffset) override;
  STDMETHODIMP GetStreamOffset(REFERENCE_TIME* prtOffset) override;
  STDMETHODIMP GetMaxStreamOffset(REFERENCE_TIME* prtMaxOffset) override;
  STDMETHODIMP SetMaxStreamOffset(REFERENCE_TIME rtMaxOffset) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

 private:
  static DWORD WINAPI ThreadProc(void* self);
  void Stream();
  // A live source: waits for the run, then until the clock reaches the run's start plus stop.
  // False when the pin stops first (or the clock fails, with the error set).
  bool WaitForRun();
  bool WaitUntil(REFERENCE_TIME stop);

  CHostSource* m_pSource;
  HANDLE m_hThread = nullptr;
  volatile bool m_bStopping = false;  // set by Inactive before it releases the thread's waits
  HANDLE m_hStop;     // manual reset: set by Inactive, reset by Active
  HANDLE m_hRunning;  // manual reset: set by Run once m_tRunStart holds the run's start
  HANDLE m_hAdvise;   // auto reset: the clock's advise
  // The run's start and the clock, written by Run (filter lock) before m_hRunning is set and
  // read by the streaming thread only after it saw it set.
  REFERENCE_TIME m_tRunStart = 0;
  ComPtr<IReferenceClock> m_pRunClock;
  // The push source's offsets: set from any thread, read per sample.
  std::atomic<REFERENCE_TIME> m_streamOffset{0};
  std::atomic<REFERENCE_TIME> m_maxStreamOffset{0};
};

class CHostSource : public CBaseFilter {
 public:
  // The new source holds one reference, owned by the caller.
  static CHostSource* Create(const wchar_t* name, std::unique_ptr<SampleGenerator> generator, bool live = false);
  ~CHostSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  // A live source cannot cue: paused, it has nothing to show.
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
  bool Live() const { return m_bLive; }

  ElementStats stats;
  std::string StreamingError() { return m_error.Get(); }  // what stopped the stream early, or empty

 private:
  CHostSource(const wchar_t* name, std::unique_ptr<SampleGenerator> generator, bool live);
  friend class CHostSourcePin;
  void SetStreamingError(const std::string& error) { m_error.Set(error); }
  ComPtr<IReferenceClock> Clock() {
    CAutoLock lock(&m_csInfo);
    return ComPtr<IReferenceClock>(m_pClock);
  }

  CCritSec m_csFilter;  // the filter lock: state and pin activation
  std::unique_ptr<SampleGenerator> m_pGenerator;
  const bool m_bLive;
  CHostSourcePin* m_pPin;
  mivo::FirstError m_error;
};

}  // namespace mivograph
