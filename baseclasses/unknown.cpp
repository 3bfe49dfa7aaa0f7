/*
 * Keeps the module's live-object count and the COM identity an object has apart from its
 * aggregator: the reference count and IUnknown here are its own, while DECLARE_IUNKNOWN's methods
 * go to the owner.
 */
#include "unknown.h"

volatile LONG CBaseObject::s_cActiveObjects = 0;

CBaseObject::CBaseObject(const wchar_t* pName) : m_pName(pName) { InterlockedIncrement(&s_cActiveObjects); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&s_cActiveObjects); }

// Exchanging 0 for 0 changes nothing, so this is an atomic read.
LONG CBaseObject::ObjectsActive() { return InterlockedCompareExchange(&s_cActiveObjects, 0, 0); }

// The count starts at zero, so the creator must take the first reference. With no outer object,
// the owner is this object's own non-delegating interface, called through IUnknown's identical
// slots.
CUnknown::CUnknown(const wchar_t* pName, IUnknown* pOuter)
    : CBaseObject(pName),
      m_cRef(0),
      m_pUnknown(pOuter ? pOuter : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown) {
    return GetInterface(reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)), ppv);
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) {
    // A destructor that briefly takes and drops a reference to itself must not re-enter here.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(ref > 0 ? ref : 1);
}

HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}
