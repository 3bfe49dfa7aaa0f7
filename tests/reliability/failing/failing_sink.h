// A sink that records every sample, new segment, flush and end of stream that reaches it, hands
// out its own allocator (and refuses any other), and fails the calls its fault plan names:
// ReceiveConnection, QueryAccept, Receive, EndOfStream here, SetProperties, Commit and GetBuffer
// in its allocator.
#pragma once
#include <cstdint>
#include <vector>

#include "failing_allocator.h"
#include "fault_plan.h"
#include "streams.h"

namespace mivo_test {

struct RecordedSample {
  std::vector<uint8_t> payload;
  long length = 0;
  HRESULT timeResult = E_FAIL;
  REFERENCE_TIME start = 0, stop = 0;
  bool sync = false, preroll = false, discontinuity = false, hasType = false;
  bool operator==(const RecordedSample& o) const {
    return payload == o.payload && length == o.length && timeResult == o.timeResult &&
           (FAILED(timeResult) || (start == o.start && stop == o.stop)) && sync == o.sync && preroll == o.preroll &&
           discontinuity == o.discontinuity && hasType == o.hasType;
  }
};

class CFailingSink;

class CFailingSinkPin : public CBaseInputPin {
 public:
  CFailingSinkPin(CFailingSink* pFilter, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 private:
  CFailingSink* m_pSink;
};

class CFailingSink : public CBaseFilter {
 public:
  // The new sink holds one reference, owned by the caller; plan must outlive it.
  static CFailingSink* Create(FaultPlan* plan);
  ~CFailingSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  IPin* InputPin() { return m_pPin; }

  std::vector<RecordedSample> Samples();
  long EndOfStreamCalls();  // failed ones too
  long NewSegments();
  void Clear();
  // True once an end of stream has been called on the pin, false when the bound ran out first.
  bool WaitForEndOfStream(DWORD timeoutMs);

 private:
  CFailingSink(FaultPlan* plan);
  friend class CFailingSinkPin;
  void Record(IMediaSample* pSample);
  void Noted();

  FaultPlan* const m_plan;
  CCritSec m_csFilter;  // the filter lock
  CFailingSinkPin* m_pPin;
  IMemAllocator* m_pOwnAllocator = nullptr;  // created with the pin, released with the sink
  CCritSec m_csRecords;                      // guards the records; innermost
  std::vector<RecordedSample> m_samples MIVO_GUARDED_BY(m_csRecords);
  long m_eos MIVO_GUARDED_BY(m_csRecords) = 0;
  long m_segments MIVO_GUARDED_BY(m_csRecords) = 0;
  HANDLE m_hChanged;  // auto-reset: a record was made
};

}  // namespace mivo_test
