// Enumerators over a filter's pins and over a pin's offered media types.
#pragma once
#include "platform.h"

#include "base_pin.h"

// Enumerates pins on behalf of COM callers, deleting itself when its last reference is released.
// The held filter cannot go away while an enumerator is in use.
class CEnumPins : public IEnumPins {
 public:
  CEnumPins(CBaseFilter* pFilter, const CEnumPins* pClone);
  virtual ~CEnumPins();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cPins) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** ppEnum) override;

 private:
  // Any difference counts as a change, so the filter must alter its pin version whenever its pin
  // list changes.
  bool AreWeOutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

  // Makes the enumerator a counted object, so that the module is not unloaded while a caller still
  // holds one.
  CBaseObject m_Counted{L"CEnumPins"};
  volatile LONG m_cRef;
  CBaseFilter* m_pFilter;  // held
  // Index of the next pin to hand out.
  int m_Position;
  LONG m_Version;
};

// The same scheme over a pin's media types, with the pin held and its media type version watched.
class CEnumMediaTypes : public IEnumMediaTypes {
 public:
  CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pClone);
  virtual ~CEnumMediaTypes();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
  STDMETHODIMP Skip(ULONG cMediaTypes) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

 private:
  bool AreWeOutOfSync() const { return m_pPin->GetMediaTypeVersion() != m_Version; }

  CBaseObject m_Counted{L"CEnumMediaTypes"};
  volatile LONG m_cRef;
  CBasePin* m_pPin;  // held
  // Index passed to the pin's GetMediaType next.
  int m_Position;
  LONG m_Version;
};
