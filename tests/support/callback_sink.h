// A sink that calls back upstream the way the platform's Sample Grabber does while it handles a
// sample or an end of stream: on the thread that delivered it, into the upstream output pin.
// The first Receive (or EndOfStream) waits until the test says that upstream's Stop or flush is
// starting, then keeps calling back for a window and returns. The window widens the race; it
// does not wait for any result.
#pragma once
#include <atomic>

#include "streams.h"

namespace mivo_test {

enum class CallbackAt { Receive, EndOfStream };

class CCallbackSink;

class CCallbackSinkPin : public CBaseInputPin {
 public:
  CCallbackSinkPin(CCallbackSink* pFilter, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;

 private:
  CCallbackSink* m_pSink;
};

class CCallbackSink : public CBaseFilter {
 public:
  // The new sink holds one reference, owned by the caller.
  static CCallbackSink* Create(CallbackAt at, DWORD windowMs);
  ~CCallbackSink() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

  // True once the delivering thread waits inside the chosen call.
  bool WaitUntilInside(DWORD timeoutMs);
  // Upstream's Stop or flush starts now: the waiting call begins its callbacks.
  void StartCallbacks();
  // Rounds of callbacks made, and media samples received.
  long Rounds() const { return m_rounds.load(); }
  long Samples() const { return m_samples.load(); }

 private:
  CCallbackSink(CallbackAt at, DWORD windowMs);
  void CallBackUpstream();
  friend class CCallbackSinkPin;

  const CallbackAt m_at;
  const DWORD m_windowMs;
  CCritSec m_csFilter;
  CCallbackSinkPin* m_pPin;
  std::atomic<bool> m_bTriggered{false};  // the first call of the chosen kind has been taken
  std::atomic<long> m_rounds{0};
  std::atomic<long> m_samples{0};
  HANDLE m_hInside;  // manual-reset: the delivering thread waits inside the chosen call
  HANDLE m_hStart;   // manual-reset: the test has started upstream's Stop or flush
};

}  // namespace mivo_test
