/*
 * Walks a filter's pins and a pin's media types for COM callers, reading both live from the
 * owner's list by position. Each enumerator remembers the list version it started from; once that
 * differs, Next, Skip and Clone answer VFW_E_ENUM_OUT_OF_SYNC until Reset takes the new version. A
 * reference on the holder keeps the list alive for the enumerator's lifetime.
 */
#include "enumerators.h"

// The count starts at 1, and that reference belongs to whoever created the enumerator.
CEnumPins::CEnumPins(CPinList* pList, IUnknown* pHolder, const CEnumPins* pClone)
    : m_cRef(1), m_pList(pList), m_pHolder(pHolder), m_Position(0), m_Version(pList->GetPinVersion()) {
  if (pClone) {
    m_Position = pClone->m_Position;
    // The clone takes the source's version, not the list's current one, so a change made in
    // between still shows up as out of sync.
    m_Version = pClone->m_Version;
  }
  m_pHolder->AddRef();
}

CEnumPins::~CEnumPins() { m_pHolder->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumPins || riid == IID_IUnknown) return GetInterface(static_cast<IEnumPins*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) delete this;
  // Returns the local value, since the object may be gone by now and m_cRef with it.
  return ref;
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  // Without pcFetched a caller asking for several pins could not tell how many entries were
  // filled; for one pin the return code says it.
  if (cPins != 1 && !pcFetched) return E_INVALIDARG;
  if (pcFetched) *pcFetched = 0;
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cPins && m_Position < m_pList->GetPinCount()) {
    IPin* pin = m_pList->GetPinInterface(m_Position++);
    // A position without a pin is passed over and does not count as fetched.
    if (!pin) continue;
    ppPins[fetched] = pin;
    pin->AddRef();
    ++fetched;
  }
  if (pcFetched) *pcFetched = fetched;
  // With 3 pins and the cursor at 0, a request for 5 fills 3 entries and returns S_FALSE. Each
  // returned pin carries a reference the caller must release.
  return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Asked past the end, the cursor stays where it was, as the platform's enumerators do.
  const int count = m_pList->GetPinCount();
  const ULONG left = m_Position < count ? static_cast<ULONG>(count - m_Position) : 0;
  // With 3 pins and the cursor at 1, left is 2: Skip(2) moves to the end, Skip(3) returns S_FALSE.
  if (cPins > left) return S_FALSE;
  m_Position += static_cast<int>(cPins);
  return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
  m_Position = 0;
  m_Version = m_pList->GetPinVersion();
  return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  if (AreWeOutOfSync()) {
    *ppEnum = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  *ppEnum = new (std::nothrow) CEnumPins(m_pList, m_pHolder, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// Follows the same holder and version rules as CEnumPins.
CEnumMediaTypes::CEnumMediaTypes(CMediaTypeList* pList, IUnknown* pHolder, const CEnumMediaTypes* pClone)
    : m_cRef(1), m_pList(pList), m_pHolder(pHolder), m_Position(0), m_Version(pList->GetMediaTypeVersion()) {
  if (pClone) {
    m_Position = pClone->m_Position;
    m_Version = pClone->m_Version;
  }
  m_pHolder->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pHolder->Release(); }

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown)
    return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() { return InterlockedIncrement(&m_cRef); }

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) delete this;
  return ref;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  if (cMediaTypes != 1 && !pcFetched) return E_INVALIDARG;
  if (pcFetched) *pcFetched = 0;
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cMediaTypes) {
    CMediaType mt;
    HRESULT hr = m_pList->GetMediaType(m_Position, &mt);
    // The list has no count, so its end shows only as a result other than S_OK, which includes
    // VFW_S_NO_MORE_ITEMS.
    if (hr != S_OK) break;
    ++m_Position;
    // The caller owns this copy and frees it with DeleteMediaType, as CBasePin::TryMediaTypes
    // does.
    AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
    if (!copy) break;
    ppMediaTypes[fetched++] = copy;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
  // The types are counted first: asked past the end, the cursor stays where it was.
  int position = m_Position;
  for (ULONG skipped = 0; skipped < cMediaTypes; ++skipped, ++position) {
    CMediaType mt;
    // With 2 types and the cursor at 1, Skip(2) finds position 1 but not 2, and returns before
    // m_Position is touched.
    if (m_pList->GetMediaType(position, &mt) != S_OK) return S_FALSE;
  }
  m_Position = position;
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
  m_Position = 0;
  // Taking the current version is what makes an out-of-sync enumerator usable again.
  m_Version = m_pList->GetMediaTypeVersion();
  return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  if (AreWeOutOfSync()) {
    *ppEnum = nullptr;
    return VFW_E_ENUM_OUT_OF_SYNC;
  }
  *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pList, m_pHolder, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}
