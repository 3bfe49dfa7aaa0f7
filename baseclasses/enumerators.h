// Enumerators over a filter's pins and over a pin's offered media types. They read their owner
// through the two narrow lists below, which the filter and the pin implement, so they know
// neither class.
#pragma once
#include "media_type.h"
#include "platform.h"
#include "unknown.h"

// A filter's pins, numbered from 0, and a version bumped whenever the set changes.
class CPinList {
 public:
  virtual int GetPinCount() = 0;
  // The pin at n without a reference added, or null for none.
  virtual IPin* GetPinInterface(int n) = 0;
  virtual LONG GetPinVersion() const = 0;

 protected:
  ~CPinList() = default;
};

// A pin's offered media types, numbered from 0, and a version bumped whenever they change.
class CMediaTypeList {
 public:
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
  virtual LONG GetMediaTypeVersion() = 0;

 protected:
  ~CMediaTypeList() = default;
};

class CEnumPins : public IEnumPins {
 public:
  // pHolder is the object that owns pList, held while the enumerator lives.
  CEnumPins(CPinList* pList, IUnknown* pHolder, const CEnumPins* pClone);
  virtual ~CEnumPins();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cPins) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;

 private:
  bool AreWeOutOfSync() const { return m_pList->GetPinVersion() != m_Version; }

  CBaseObject m_Counted{L"CEnumPins"};
  volatile LONG m_cRef;
  CPinList* m_pList;    // lives as long as m_pHolder
  IUnknown* m_pHolder;  // held
  int m_Position;
  LONG m_Version;
};

class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  // pHolder is the object that owns pList, held while the enumerator lives.
  CEnumMediaTypes(CMediaTypeList* pList, IUnknown* pHolder, const CEnumMediaTypes* pClone);
  virtual ~CEnumMediaTypes();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cMediaTypes) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool AreWeOutOfSync() const { return m_pList->GetMediaTypeVersion() != m_Version; }

  CBaseObject m_Counted{L"CEnumMediaTypes"};
  volatile LONG m_cRef;
  CMediaTypeList* m_pList;  // lives as long as m_pHolder
  IUnknown* m_pHolder;      // held
  int m_Position;
  LONG m_Version;
};
