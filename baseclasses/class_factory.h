// The module's class table and the class objects built from it.
#pragma once
#include <new>

#include "base_filter.h"
#include "unknown.h"

typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* pOuter, HRESULT* phr);
typedef void (*LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

struct CFactoryTemplate {
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid) != FALSE; }
  CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr) const { return m_lpfnNew(pOuter, phr); }
};

// Gives T the creation function of its class-table row, T::CreateInstance: a new T(pOuter, phr),
// or null and E_OUTOFMEMORY when it cannot be allocated. T's constructor may report a failure in
// *phr; the class object then destroys the new object. T befriends it when its constructor is private.
template <class T>
class CFactoryCreated {
 public:
  static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr) {
    T* object = new (std::nothrow) T(pOuter, phr);
    if (!object) *phr = E_OUTOFMEMORY;
    return object;
  }
};

// Defined by the module: its rows, in lookup and registration order.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

class CClassFactory : public IClassFactory, public CBaseObject {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL fLock) override;

  static bool IsLocked();

 private:
  volatile LONG m_cRef;
  const CFactoryTemplate* const m_pTemplate;
  static volatile LONG s_cLocks;
};

// The module's instance handle, recorded by DllEntryPoint.
extern HINSTANCE g_hInst;

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
// The table-driven bodies of the module's exports.
HRESULT ModuleGetClassObject(REFCLSID rClsID, REFIID riid, void** pv);
HRESULT ModuleCanUnloadNow();
