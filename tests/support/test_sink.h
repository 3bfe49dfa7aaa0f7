// The kit's sink as a test sees it: records everything that reaches it, and on demand refuses
// samples or types, or blocks in Receive (Stop and BeginFlush always release it).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "sink_filter.h"
#include "streams.h"

namespace mivo_test {

using mivo::SinkEvent;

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

class CTestSink : public mivo::CSinkFilter, private mivo::SinkConsumer {
 public:
  // The new sink holds one reference, owned by the caller.
  static CTestSink* Create();
  ~CTestSink() override;

  // Settings, made before streaming.
  std::function<bool(const CMediaType&)> acceptType;  // null: any type
  HRESULT receiveResult = S_OK;                       // what Receive answers after recording
  long refuseAfter = -1;                              // answer receiveResult only from this sample on
  ALLOCATOR_PROPERTIES requirements = {};             // handed out by GetAllocatorRequirements when cBuffers > 0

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
  bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs);

  // SinkConsumer
  bool Accepts(const CMediaType& mt) const override { return !acceptType || acceptType(mt); }
  HRESULT AllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Consume(IMediaSample* pSample, std::string* error) override;
  void Note(SinkEvent e) override;
  void NoteSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  CCritSec m_csData;  // guards the records below; innermost
  std::vector<ReceivedSample> m_samples MIVO_GUARDED_BY(m_csData);
  std::vector<SinkEvent> m_events MIVO_GUARDED_BY(m_csData);
  long m_eos MIVO_GUARDED_BY(m_csData) = 0;
  HANDLE m_hChanged;  // auto-reset, set on every record
};

}  // namespace mivo_test
