// COM object foundations: the module's live-object count, aggregation-aware IUnknown.
#pragma once
#include <windows.h>
#include <unknwn.h>

// The owner-facing IUnknown of an object that may be aggregated. Same slot layout as IUnknown,
// so a pointer to it can stand in for the object's own identity.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Every filter, pin, page, queue, seeking object and class object of the module counts here
// from construction to destruction; DllCanUnloadNow refuses while any is alive.
class CBaseObject {
 public:
  explicit CBaseObject(const wchar_t* pName);
  CBaseObject(const CBaseObject&) = delete;
  CBaseObject& operator=(const CBaseObject&) = delete;
  virtual ~CBaseObject();

  static LONG ObjectsActive();
  const wchar_t* Name() const { return m_pName; }

 private:
  const wchar_t* m_pName;
  static volatile LONG s_cActiveObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // pOuter is the aggregating object, or null: then the object is its own owner.
  CUnknown(const wchar_t* pName, IUnknown* pOuter);

  IUnknown* GetOwner() const { return m_pUnknown; }

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

 protected:
  volatile LONG m_cRef;

 private:
  IUnknown* const m_pUnknown;
};

// Hands out pUnk with a reference added, as QueryInterface must.
HRESULT GetInterface(IUnknown* pUnk, void** ppv);

// The three IUnknown methods of an interface a CUnknown implements: all go to the owner.
#define DECLARE_IUNKNOWN                                                                                          \
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
  STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
