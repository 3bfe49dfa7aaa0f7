/*
 * Connects a pin to a peer and takes the connection down again. Connect holds the filter lock and
 * calls AgreeMediaType, which either tries one complete type or has TryMediaTypes walk the types
 * offered by the two pins. A candidate goes to AttemptConnection, which records peer and type,
 * calls the peer's ReceiveConnection and rolls back on failure. Derived pins steer this through
 * CheckConnect, CheckConnectionType, SetMediaType, CompleteConnect and BreakConnect. The peer and
 * the type change under m_csConnection, so neighbours can read them without the filter lock.
 */
#include "base_pin.h"

#include <cwchar>

#include "com_ptr.h"
#include "enumerators.h"

namespace {

// Returns null both for a null name and for a failed allocation; the constructor tells the two
// apart by looking at its own argument. The pin owns the copy and frees it with delete[].
wchar_t* CopyName(const wchar_t* name) {
  if (!name) return nullptr;
  size_t n = wcslen(name) + 1;
  auto* copy = new (std::nothrow) wchar_t[n];
  if (copy) wmemcpy(copy, name, n);
  return copy;
}

}  // namespace

CBasePin::CBasePin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   const wchar_t* pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(CopyName(pName)),
      m_dir(dir),
      m_pLock(pLock),
      m_pFilter(pFilter),
      m_Connected(nullptr),
      m_pQSink(nullptr),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0),
      m_bRunTimeError(false),
      m_bCanReconnectWhenActive(false),
      m_bTryMyTypesFirst(false),
      m_TypeVersion(1) {
  // *phr is written only on failure, so an error or success already stored there by the caller
  // survives.
  if (pName && !m_pName && phr) *phr = E_OUTOFMEMORY;
}

CBasePin::~CBasePin() {
  if (m_Connected) m_Connected->Release();
  delete[] m_pName;
}

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives exactly as long as its filter, so its references are the filter's.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
// Together with NonDelegatingAddRef this means that whoever holds a pin, such as a peer or an
// enumerator, keeps the whole filter alive.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

// The filter lock is held through the whole negotiation, including the calls into the peer. A null
// pmt leaves the type open; a given one may be partial and then acts as a filter on the
// candidates.
STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  CMediaType partial;
  if (pmt) {
    HRESULT hr = partial.Set(*pmt);
    if (FAILED(hr)) return hr;
  }
  return AgreeMediaType(pReceivePin, pmt ? &partial : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  // A complete type leaves nothing to search for, so it is tried once and its result is final.
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);

  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    // With m_bTryMyTypesFirst false, pass 0 gives (true == false), so the peer's types go first,
    // and pass 1 gives (false == false), so ours follow. With true the order is reversed.
    bool mine = (pass == 0) == m_bTryMyTypesFirst;
    ComPtr<IEnumMediaTypes> types;
    HRESULT hr = mine ? EnumMediaTypes(types.ReleaseAndGetAddressOf())
                      : pReceivePin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr) && types) {
      hr = TryMediaTypes(pReceivePin, pmt, types.Get());
      if (SUCCEEDED(hr)) return S_OK;
      // Keep the most telling failure: a refusal beats "no types to try".
      if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) hrFailure = hr;
    }
  }
  return hrFailure;
}

// Tries the enumerator's types in order until one connects. The loop ends at the first success or
// when Next yields no further type; refusals of single types are passed over, and the last more
// specific error is what the caller gets.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  HRESULT hr = pEnum->Reset();
  if (FAILED(hr)) return hr;
  HRESULT hrFailure = S_OK;
  for (;;) {
    AM_MEDIA_TYPE* pMediaType = nullptr;
    ULONG fetched = 0;
    hr = pEnum->Next(1, &pMediaType, &fetched);
    if (hr != S_OK || fetched != 1 || !pMediaType) {
      if (pMediaType) DeleteMediaType(pMediaType);
      return SUCCEEDED(hrFailure) ? VFW_E_NO_ACCEPTABLE_TYPES : hrFailure;
    }
    // The candidate holds its own copy, so the enumerator's block can be freed before the attempt,
    // whatever its outcome.
    CMediaType candidate(*pMediaType);
    DeleteMediaType(pMediaType);
    if (!pmt || candidate.MatchesPartial(pmt)) {
      hr = AttemptConnection(pReceivePin, &candidate);
      if (SUCCEEDED(hr)) return hr;
      if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) hrFailure = hr;
    }
  }
}

// One attempt with one complete type. On failure the pin is unconnected again, so the caller can
// go straight on to the next candidate.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckConnectionType(pmt);
  // Only S_OK accepts. S_FALSE is a success code but means refusal here, and is turned into
  // VFW_E_TYPE_NOT_ACCEPTED below along with the generic errors.
  if (hr == S_OK) {
    // Peer and type are recorded before the peer is called, because it may ask for them through
    // ConnectedTo or ConnectionMediaType while it handles ReceiveConnection.
    SetConnected(pReceivePin);
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
      hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
      if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr)) return hr;
        // The peer has already accepted and recorded the connection, so it must be told to drop
        // it; clearing our side alone would leave it half connected.
        pReceivePin->Disconnect();
      }
    }
  } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
    hr = VFW_E_TYPE_NOT_ACCEPTED;
  }
  ClearConnection();
  BreakConnect();
  return hr;
}

// The receiving side of AttemptConnection: the same checks in the same order, but with the one
// type the connector proposes and no search for another.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType mt;
  hr = mt.Set(*pmt);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckConnectionType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  SetConnected(pConnector);
  hr = SetMediaType(&mt);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  ClearConnection();
  BreakConnect();
  return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

// Expects the caller to hold the filter lock. BreakConnect runs while the peer is still recorded,
// so an override can use it; if it fails, the connection stays as it was. S_FALSE means there was
// nothing to disconnect.
HRESULT CBasePin::DisconnectInternal() {
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  ClearConnection();
  return S_OK;
}

void CBasePin::SetConnected(IPin* pPeer) {
  // The reference is taken before the lock, which then covers only the pointer write.
  pPeer->AddRef();
  CAutoLock lock(&m_csConnection);
  m_Connected = pPeer;
}

void CBasePin::ClearConnection() {
  // The peer is released after the connection lock.
  ComPtr<IPin> peer;
  {
    CAutoLock lock(&m_csConnection);
    // Adopt takes over the reference held by m_Connected without adding one; it is dropped when
    // peer goes out of scope, after the inner block has unlocked.
    peer = ComPtr<IPin>::Adopt(m_Connected);
    m_Connected = nullptr;
    FreeMediaType(m_mt);
    m_mt.InitMediaType();
  }
}

// Neighbours ask this from their streaming threads, inside our calls to them: never the filter lock.
STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
  if (!pPin) return E_POINTER;
  CAutoLock lock(&m_csConnection);
  *pPin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  // Counted while still locked, so ClearConnection cannot drop the peer between the read and the
  // AddRef.
  m_Connected->AddRef();
  return S_OK;
}

// The copy is taken under the connection lock, since a filter may change its output type on the
// streaming thread while a neighbour copies it.
STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(&m_csConnection);
  if (!m_Connected) {
    // The zeroed type holds no format block or object, so a caller that frees it after the error
    // frees nothing.
    memset(pmt, 0, sizeof(*pmt));
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::CopyConnectionType(CMediaType* pmt) {
  CAutoLock lock(&m_csConnection);
  return pmt->Set(m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  pInfo->pFilter = m_pFilter;
  // The caller owns this reference and must release pInfo->pFilter.
  m_pFilter->AddRef();
  if (m_pName) {
    wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
    // wcsncpy writes no terminator when the name fills the space it is given, so the last element
    // is set by hand.
    pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
  } else {
    pInfo->achName[0] = L'\0';
  }
  pInfo->dir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  const wchar_t* name = m_pName ? m_pName : L"";
  // Counts the terminator: a three-letter name needs 4 * sizeof(wchar_t) bytes. The caller frees
  // the string with CoTaskMemFree.
  size_t bytes = (wcslen(name) + 1) * sizeof(wchar_t);
  *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*Id) return E_OUTOFMEMORY;
  memcpy(*Id, name, bytes);
  return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt;
  if (FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
  HRESULT hr = CheckConnectionType(&mt);
  // Any refusal or error from the check becomes S_FALSE, so the caller sees a plain yes or no.
  return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(this, static_cast<IPin*>(this), nullptr);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
  m_pQSink = piqc;
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  CAutoLock lock(&m_csConnection);
  return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION other;
  HRESULT hr = pPin->QueryDirection(&other);
  if (FAILED(hr)) return hr;
  // An output connects only to an input, so equal directions are refused.
  return other == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::GetMediaType(int iPosition, CMediaType*) {
  // The base pin offers no types. VFW_S_NO_MORE_ITEMS is a success code, so callers must compare
  // with S_OK, as CEnumMediaTypes::Next does.
  return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}
