/*
 * Holds the delivering thread inside Receive or EndOfStream, then has it call into the connected
 * output pin for a fixed window. Both pin methods lead to CallBackUpstream, which acts on the
 * first call of the chosen kind only. A test waits in WaitUntilInside, begins its Stop or flush,
 * and calls StartCallbacks to let the held thread go.
 */
#include "callback_sink.h"

namespace mivo_test {

namespace {

// Long enough for any loaded machine; a test that never starts its Stop fails on its own bound.
constexpr DWORD kStartBoundMs = 60000;

}  // namespace

CCallbackSinkPin::CCallbackSinkPin(CCallbackSink* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Callback sink pin", pFilter, pLock, phr, L"Input"), m_pSink(pFilter) {}

STDMETHODIMP CCallbackSinkPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Samples the base class turns down, as during a flush, are neither counted nor used as the
  // trigger.
  if (hr != S_OK) return hr;
  ++m_pSink->m_samples;
  if (m_pSink->m_at == CallbackAt::Receive) m_pSink->CallBackUpstream();
  return S_OK;
}

STDMETHODIMP CCallbackSinkPin::EndOfStream() {
  if (m_pSink->m_at == CallbackAt::EndOfStream) m_pSink->CallBackUpstream();
  return S_OK;
}

CCallbackSink* CCallbackSink::Create(CallbackAt at, DWORD windowMs) {
  auto* sink = new CCallbackSink(at, windowMs);
  sink->AddRef();
  return sink;
}

CCallbackSink::CCallbackSink(CallbackAt at, DWORD windowMs)
    : CBaseFilter(L"Callback sink", nullptr, &m_csFilter, GUID_NULL), m_at(at), m_windowMs(windowMs) {
  HRESULT hr = S_OK;
  m_pPin = new CCallbackSinkPin(this, &m_csFilter, &hr);
  m_hInside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hStart = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CCallbackSink::~CCallbackSink() {
  delete m_pPin;
  CloseHandle(m_hInside);
  CloseHandle(m_hStart);
}

bool CCallbackSink::WaitUntilInside(DWORD timeoutMs) {
  return WaitForSingleObject(m_hInside, timeoutMs) == WAIT_OBJECT_0;
}

void CCallbackSink::StartCallbacks() { SetEvent(m_hStart); }

void CCallbackSink::CallBackUpstream() {
  // The atomic exchange lets one call through; later ones return at once, so the stream runs on
  // normally.
  if (m_bTriggered.exchange(true)) return;
  SetEvent(m_hInside);
  if (WaitForSingleObject(m_hStart, kStartBoundMs) != WAIT_OBJECT_0) return;
  ComPtr<IPin> upstream(m_pPin->GetConnected());
  if (!upstream) return;
  // The unsigned difference survives the wrap of GetTickCount: from 0xFFFFFFF0 to 0x10 is 32 ms.
  // The loop tests at its end, so even a window of 0 makes one round.
  const DWORD began = GetTickCount();
  do {
    ComPtr<IMediaSeeking> seeking;
    if (SUCCEEDED(upstream.As(IID_IMediaSeeking, &seeking))) {
      LONGLONG stop = 0;
      seeking->GetStopPosition(&stop);
    }
    ComPtr<IPin> peer;
    upstream->ConnectedTo(peer.ReleaseAndGetAddressOf());
    AM_MEDIA_TYPE mt = {};
    if (SUCCEEDED(upstream->ConnectionMediaType(&mt))) {
      upstream->QueryAccept(&mt);
      // ConnectionMediaType allocated a format block for this copy, which would otherwise leak
      // every round.
      FreeMediaType(mt);
    }
    ComPtr<IQualityControl> quality;
    if (SUCCEEDED(upstream.As(IID_IQualityControl, &quality))) {
      Quality q = {Famine, 900, 0, 0};
      quality->Notify(this, q);
    }
    ++m_rounds;
  } while (GetTickCount() - began < m_windowMs);
}

}  // namespace mivo_test
