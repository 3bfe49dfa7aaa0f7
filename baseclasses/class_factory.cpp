/*
 * Creates COM objects through the function in a template and counts server locks. Each factory has
 * its own reference count, while the lock count is shared by all factories.
 */
#include "class_factory.h"

HINSTANCE g_hInst = nullptr;
volatile LONG CClassFactory::s_cLocks = 0;

// The count starts at 0, so the creator must take the first reference.
CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CBaseObject(L"Class factory"), m_cRef(0), m_pTemplate(pTemplate) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
  // The result is kept in a local because m_cRef is gone after the delete.
  LONG ref = InterlockedDecrement(&m_cRef);
  if (ref == 0) delete this;
  return static_cast<ULONG>(ref);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object is handed out only as its non-delegating IUnknown.
  if (pOuter && riid != IID_IUnknown) return E_NOINTERFACE;

  HRESULT hr = S_OK;
  CUnknown* object = m_pTemplate->CreateInstance(pOuter, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // Creation can yield an object and a failure together. No reference is out yet, so it is
    // deleted directly.
    delete object;
    return hr;
  }
  // The query's reference keeps the object; when the query fails, the release destroys it.
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
  if (fLock)
    InterlockedIncrement(&s_cLocks);
  else
    InterlockedDecrement(&s_cLocks);
  return S_OK;
}

// Exchanging 0 for 0 changes nothing and serves as an atomic read.
bool CClassFactory::IsLocked() { return InterlockedCompareExchange(&s_cLocks, 0, 0) > 0; }
