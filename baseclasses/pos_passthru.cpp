/*
 * Forwards IMediaSeeking and IMediaPosition calls to the pin connected to m_pPin, looking that
 * peer up anew for each call, so a reconnection needs no update here. CreatePosPassThru makes the
 * aggregated object, and CSeekingPassThru creates it on first use and keeps it for its owner.
 * Queries are refused while the guarding input pin flushes; calls that change position, rate or
 * format are passed on regardless.
 */
#include "pos_passthru.h"

#include "com_ptr.h"
#include "input_pin.h"

CPosPassThru::CPosPassThru(const wchar_t* pName, IUnknown* pOuter, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pOuter), m_pPin(pPin) {
  // The forwarding methods use m_pPin unchecked, so an object whose construction reported this
  // failure must not be used.
  if (!pPin && phr) *phr = E_POINTER;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  // IDispatch is answered through IMediaPosition, which derives from it.
  if (riid == IID_IMediaPosition || riid == IID_IDispatch) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// On success the caller holds one reference. pFlushGuard may be null, in which case queries are
// never refused.
HRESULT CreatePosPassThru(IUnknown* pOuter, IPin* pPin, IUnknown** ppPassThru, CBaseInputPin* pFlushGuard) {
  if (!ppPassThru) return E_POINTER;
  *ppPassThru = nullptr;
  HRESULT hr = S_OK;
  auto* p = new (std::nothrow) CPosPassThru(L"CPosPassThru", pOuter, &hr, pPin);
  if (!p) return E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // No reference has been taken yet, so the object is deleted directly rather than released.
    delete p;
    return hr;
  }
  p->RefuseQueriesWhileFlushing(pFlushGuard);
  p->NonDelegatingAddRef();
  *ppPassThru = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(p));
  return S_OK;
}

CSeekingPassThru::~CSeekingPassThru() {
  if (IUnknown* passThru = m_pPassThru.load()) passThru->Release();
}

// Safe to call from several threads without a lock: each may build an object, but only one is
// published in m_pPassThru.
HRESULT CSeekingPassThru::Query(IUnknown* pOuter, IPin* pPin, CBaseInputPin* pFlushGuard, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  IUnknown* passThru = m_pPassThru.load();
  if (!passThru) {
    ComPtr<IUnknown> created;
    HRESULT hr = CreatePosPassThru(pOuter, pPin, created.ReleaseAndGetAddressOf(), pFlushGuard);
    if (FAILED(hr)) {
      *ppv = nullptr;
      return hr;
    }
    // When another thread published one first, passThru now holds it and ours goes.
    if (m_pPassThru.compare_exchange_strong(passThru, created.Get())) passThru = created.Detach();
  }
  return passThru->QueryInterface(riid, ppv);
}

// A missing connection and a peer without the interface both come out as E_NOTIMPL, so the caller
// sees seeking as unsupported. On success the caller must release the interface.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
  *ppMS = nullptr;
  ComPtr<IPin> peer;
  if (FAILED(m_pPin->ConnectedTo(peer.ReleaseAndGetAddressOf())) || !peer) return E_NOTIMPL;
  HRESULT hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Asks for IMediaPosition itself; nothing is converted, so a peer offering only IMediaSeeking
// gives E_NOTIMPL here.
HRESULT CPosPassThru::GetPeerPosition(IMediaPosition** ppMP) {
  *ppMP = nullptr;
  ComPtr<IPin> peer;
  if (FAILED(m_pPin->ConnectedTo(peer.ReleaseAndGetAddressOf())) || !peer) return E_NOTIMPL;
  HRESULT hr = peer->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(ppMP));
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Reads the pin's atomic flag without taking a lock, so it can be asked from any thread, even
// during a flush.
bool CPosPassThru::RefusesQueries() const { return m_pFlushingInput && m_pFlushingInput->IsFlushing(); }

// The refusal comes before the peer is looked up, so a query during a flush never enters upstream,
// where it could wait on locks held for that flush. PASS_SEEKING may be defined further down
// because macros expand where they are used.
#define QUERY_SEEKING(call)                       \
  if (RefusesQueries()) return VFW_E_WRONG_STATE; \
  PASS_SEEKING(call)

#define QUERY_POSITION(call)                      \
  if (RefusesQueries()) return VFW_E_WRONG_STATE; \
  PASS_POSITION(call)

// Declares locals and returns from the enclosing method, so it must be used once, as the whole
// body. The last line lacks its semicolon, which the use supplies. ms holds the peer's interface
// until the call has returned.
#define PASS_SEEKING(call)                                  \
  ComPtr<IMediaSeeking> ms;                                 \
  HRESULT hr = GetPeerSeeking(ms.ReleaseAndGetAddressOf()); \
  if (FAILED(hr)) return hr;                                \
  return ms->call

#define PASS_POSITION(call)                                  \
  ComPtr<IMediaPosition> mp;                                 \
  HRESULT hr = GetPeerPosition(mp.ReleaseAndGetAddressOf()); \
  if (FAILED(hr)) return hr;                                 \
  return mp->call

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* p) { QUERY_SEEKING(GetCapabilities(p)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* p) { QUERY_SEEKING(CheckCapabilities(p)); }
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* p) { QUERY_SEEKING(IsFormatSupported(p)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* p) { QUERY_SEEKING(QueryPreferredFormat(p)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* p) { QUERY_SEEKING(GetTimeFormat(p)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* p) { QUERY_SEEKING(IsUsingTimeFormat(p)); }
// A command rather than a query, so it goes upstream even during a flush, as do SetPositions and
// SetRate.
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* p) { PASS_SEEKING(SetTimeFormat(p)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* p) { QUERY_SEEKING(GetDuration(p)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* p) { QUERY_SEEKING(GetStopPosition(p)); }
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* p) { QUERY_SEEKING(GetCurrentPosition(p)); }
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  QUERY_SEEKING(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  PASS_SEEKING(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  QUERY_SEEKING(GetPositions(pCurrent, pStop));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  QUERY_SEEKING(GetAvailable(pEarliest, pLatest));
}
STDMETHODIMP CPosPassThru::SetRate(double d) { PASS_SEEKING(SetRate(d)); }
STDMETHODIMP CPosPassThru::GetRate(double* p) { QUERY_SEEKING(GetRate(p)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* p) { QUERY_SEEKING(GetPreroll(p)); }

// Reports no type information, and the other IDispatch methods fail too: the position methods can
// be called only through the interface itself, not by name or Invoke.
STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo) {
  if (pctinfo) *pctinfo = 0;
  return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* p) { QUERY_POSITION(get_Duration(p)); }
// The put_ methods pass during a flush, while the get_ and CanSeek methods are refused with
// VFW_E_WRONG_STATE.
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME t) { PASS_POSITION(put_CurrentPosition(t)); }
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* p) { QUERY_POSITION(get_CurrentPosition(p)); }
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* p) { QUERY_POSITION(get_StopTime(p)); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME t) { PASS_POSITION(put_StopTime(t)); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* p) { QUERY_POSITION(get_PrerollTime(p)); }
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME t) { PASS_POSITION(put_PrerollTime(t)); }
STDMETHODIMP CPosPassThru::put_Rate(double d) { PASS_POSITION(put_Rate(d)); }
STDMETHODIMP CPosPassThru::get_Rate(double* p) { QUERY_POSITION(get_Rate(p)); }
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* p) { QUERY_POSITION(CanSeekForward(p)); }
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* p) { QUERY_POSITION(CanSeekBackward(p)); }
