// A sink filter that records everything that reaches it, and on demand blocks in Receive,
// refuses samples or types. Stop and BeginFlush always release a blocked Receive.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "streams.h"

namespace mivo_test {

struct ReceivedSample {
  std::vector<uint8_t> payload;
  long actualLength = 0;
  long bufferSize = 0;
  HRESULT timeResult = E_FAIL;  // GetTime's result: S_OK both times, VFW_S_NO_STOP_TIME, or a failure
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool syncPoint = false;
  bool preroll = false;
  bool discontinuity = false;
  bool hasType = false;
  CMediaType type;
};

enum class SinkEvent { Sample, EndOfStream, NewSegment, BeginFlush, EndFlush };

class CTestSink;

class CTestSinkPin : public CBaseInputPin {
 public:
  CTestSinkPin(CTestSink* pFilter, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Inactive() override;

 private:
  CTestSink* m_pSink;
};

class CTestSink : public CBaseFilter {
 public:
  // The new sink holds one reference, owned by the caller.
  static CTestSink* Create();
  ~CTestSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  IPin* InputPin() { return m_pPin; }
  IBaseFilter* Filter() { return this; }
  STDMETHODIMP Stop() override;

  // Settings, made before streaming.
  std::function<bool(const CMediaType&)> acceptType;  // null: any type
  HRESULT receiveResult = S_OK;                       // what Receive answers after recording
  long refuseAfter = -1;                              // answer receiveResult only from this sample on
  ALLOCATOR_PROPERTIES requirements = {};             // handed out by GetAllocatorRequirements when cBuffers > 0

  // Blocking: while set, Receive waits (recorded first) until Unblock, Stop or BeginFlush.
  void Block();
  void Unblock();
  // True once a Receive is waiting in the block.
  bool WaitUntilBlocked(DWORD timeoutMs);

  bool WaitForSamples(size_t count, DWORD timeoutMs);
  bool WaitForEndOfStream(DWORD timeoutMs);

  std::vector<ReceivedSample> Samples();
  std::vector<SinkEvent> Events();
  size_t SampleCount();
  long EndOfStreamCount();
  REFERENCE_TIME segmentStart = 0, segmentStop = 0;
  double segmentRate = 0;

 private:
  CTestSink();
  void Record(SinkEvent e);
  long Record(IMediaSample* pSample);  // the sample's index
  friend class CTestSinkPin;

  CCritSec m_csFilter;
  // Held by Receive from its state check until the sample is recorded, and by Stop once it has
  // set m_bStopping: a sample either is recorded before Stop or is refused.
  CCritSec m_csAdmit;
  CCritSec m_csData;  // guards the records below
  CTestSinkPin* m_pPin;
  std::vector<ReceivedSample> m_samples;
  std::vector<SinkEvent> m_events;
  long m_eos = 0;
  HANDLE m_hChanged;  // auto-reset, set on every record
  HANDLE m_hRelease;  // manual-reset: set while Receive may proceed
  HANDLE m_hBlocked;  // manual-reset: a Receive is waiting
  std::atomic<bool> m_bBlocking{false};
  std::atomic<bool> m_bStopping{false};  // set for the length of Stop
};

}  // namespace mivo_test
