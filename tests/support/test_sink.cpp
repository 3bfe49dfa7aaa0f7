/*
 * Records what the stream delivers and lets a test wait for it. Consume and Note append to the
 * records under m_csData and then set m_hChanged; a waiting test wakes, checks its condition again
 * and sleeps on if it is not yet met. Tests read copies, so a stream still running cannot change
 * what they examine.
 */
#include "test_sink.h"

namespace mivo_test {

CTestSink* CTestSink::Create() {
  auto* sink = new CTestSink();
  sink->AddRef();
  return sink;
}

CTestSink::CTestSink()
    : mivo::CSinkFilter(L"Test sink", mivo::SinkKind::Probe, this),
      m_hChanged(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CTestSink::~CTestSink() { CloseHandle(m_hChanged); }

HRESULT CTestSink::AllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
  // E_NOTIMPL tells the upstream pin that the sink has no wishes about the allocator.
  if (requirements.cBuffers <= 0) return E_NOTIMPL;
  *pProps = requirements;
  return S_OK;
}

HRESULT CTestSink::Consume(IMediaSample* pSample, std::string*) {
  ReceivedSample r;
  BYTE* data = nullptr;
  r.actualLength = pSample->GetActualDataLength();
  r.bufferSize = pSample->GetSize();
  // A length that is zero or exceeds the buffer leaves the payload empty, while actualLength keeps
  // the reported value.
  if (SUCCEEDED(pSample->GetPointer(&data)) && data && r.actualLength > 0 && r.actualLength <= r.bufferSize) {
    r.payload.assign(data, data + r.actualLength);
  }
  r.timeResult = pSample->GetTime(&r.start, &r.stop);
  r.syncPoint = pSample->IsSyncPoint() == S_OK;
  r.preroll = pSample->IsPreroll() == S_OK;
  r.discontinuity = pSample->IsDiscontinuity() == S_OK;
  AM_MEDIA_TYPE* pmt = nullptr;
  // S_OK means the sample carries a type change. The structure belongs to the caller, so it is
  // copied and then freed.
  if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
    r.hasType = true;
    r.type = *pmt;
    DeleteMediaType(pmt);
  }
  long index;
  {
    CAutoLock lock(&m_csData);
    index = static_cast<long>(m_samples.size());
    m_samples.push_back(std::move(r));
    m_events.push_back(SinkEvent::Sample);
  }
  SetEvent(m_hChanged);
  // With refuseAfter = 2, samples 0 and 1 get S_OK and the third gets receiveResult; with -1 every
  // sample gets it. A refused sample has been recorded already.
  if (refuseAfter >= 0 && index < refuseAfter) return S_OK;
  return receiveResult;
}

void CTestSink::Note(SinkEvent e) {
  {
    CAutoLock lock(&m_csData);
    if (e == SinkEvent::EndOfStream) ++m_eos;
    m_events.push_back(e);
  }
  SetEvent(m_hChanged);
}

void CTestSink::NoteSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CAutoLock lock(&m_csData);
  segmentStart = tStart;
  segmentStop = tStop;
  segmentRate = dRate;
}

bool CTestSink::WaitFor(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    if (done()) return true;
    DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    // A record made between the check and this wait is not lost, since the event stays set until a
    // wait consumes it.
    WaitForSingleObject(m_hChanged, deadline - now);
  }
}

bool CTestSink::WaitForSamples(size_t count, DWORD timeoutMs) {
  return WaitFor([&] { return SampleCount() >= count; }, timeoutMs);
}

bool CTestSink::WaitForEndOfStream(DWORD timeoutMs) {
  // The count never goes down, so after one end of stream later calls return at once.
  return WaitFor([&] { return EndOfStreamCount() > 0; }, timeoutMs);
}

std::vector<ReceivedSample> CTestSink::Samples() {
  CAutoLock lock(&m_csData);
  return m_samples;
}

std::vector<SinkEvent> CTestSink::Events() {
  CAutoLock lock(&m_csData);
  return m_events;
}

size_t CTestSink::SampleCount() {
  CAutoLock lock(&m_csData);
  return m_samples.size();
}

long CTestSink::EndOfStreamCount() {
  CAutoLock lock(&m_csData);
  return m_eos;
}

}  // namespace mivo_test
