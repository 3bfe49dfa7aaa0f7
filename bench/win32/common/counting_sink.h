// The in-graph benchmarks' sink: takes every sample, reading its last byte so a delivered buffer
// is really read, and sets m_hDone when the expected samples have arrived or at end of stream.
#pragma once
#include "streams.h"

namespace mivo_test {

class CCountingSink;

class CCountingPin : public CBaseInputPin {
 public:
  CCountingPin(CCountingSink* sink, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;

 private:
  CCountingSink* m_pSink;
};

class CCountingSink : public CBaseFilter {
 public:
  CCountingSink();
  ~CCountingSink() override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  // m_hDone is set after n more samples; with 0, only at end of stream.
  void Expect(long n);

  CCritSec m_cs;
  CCountingPin* m_pPin;
  HANDLE m_hDone;  // manual-reset
  volatile long m_count = 0;
  long m_expected = 0;
  volatile unsigned m_checksum = 0;
};

}  // namespace mivo_test
