// A source filter whose every sample a test spells out: payload, times, flags, attached type,
// stream id. Samples go out on the calling thread, so a test sees each result directly.
#pragma once
#include <cstdint>
#include <vector>

#include "streams.h"

namespace mivo_test {

struct SampleSpec {
  std::vector<uint8_t> payload;
  bool hasTime = true;
  bool hasStop = true;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool syncPoint = true;
  bool preroll = false;
  bool discontinuity = false;
  const AM_MEDIA_TYPE* attachedType = nullptr;  // copied onto the sample when set
  DWORD streamId = AM_STREAM_MEDIA;
};

class CTestSource;

class CTestSourcePin : public CBaseOutputPin {
 public:
  CTestSourcePin(CTestSource* pFilter, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

 private:
  CTestSource* m_pSource;
};

class CTestSource : public CBaseFilter {
 public:
  // The new source holds one reference, owned by the caller.
  static CTestSource* Create(const CMediaType& mt, long bufferCount = 4, long bufferSize = 65536);
  ~CTestSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  IPin* OutputPin() { return m_pPin; }
  IBaseFilter* Filter() { return this; }

  // One sample through the negotiated allocator; the downstream Receive's result.
  HRESULT Send(const SampleSpec& spec);
  // Where the buffer came from matters for a test: GetBuffer's own result when it fails.
  HRESULT SendEndOfStream() { return m_pPin->DeliverEndOfStream(); }
  HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pPin->DeliverNewSegment(start, stop, rate);
  }
  HRESULT SendBeginFlush() { return m_pPin->DeliverBeginFlush(); }
  HRESULT SendEndFlush() { return m_pPin->DeliverEndFlush(); }
  IMemAllocator* Allocator() { return m_pPin->PeekAllocator(); }

  CMediaType m_mt;
  // Offered after m_mt, in this order, and accepted as well: a source that can switch types.
  std::vector<CMediaType> alsoOffered;
  long m_bufferCount;
  long m_bufferSize;

 private:
  CTestSource(const CMediaType& mt, long bufferCount, long bufferSize);
  CCritSec m_csFilter;
  CTestSourcePin* m_pPin;
};

// Fills a sample from spec; shared with tests that build samples by hand.
HRESULT FillSample(IMediaSample* sample, const SampleSpec& spec);

}  // namespace mivo_test
