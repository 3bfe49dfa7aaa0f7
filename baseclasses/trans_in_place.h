// A transform that works on the sample it receives: types and allocators pass between its pins,
// and a sample is copied only when the two sides cannot share buffers.
#pragma once
#include "transform_filter.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
 public:
  CTransInPlaceInputPin(const wchar_t* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, const wchar_t* pName);

  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;

 protected:
  CTransInPlaceFilter* m_pInPlaceFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
 public:
  CTransInPlaceOutputPin(const wchar_t* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, const wchar_t* pName);

  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // Offers downstream the allocator upstream already writes into, so no copy is needed.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;

 protected:
  CTransInPlaceFilter* m_pInPlaceFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
 public:
  // bModifiesData: Transform writes into the sample, so read-only buffers are copied first.
  CTransInPlaceFilter(const wchar_t* pName, IUnknown* pOuter, REFCLSID clsid, HRESULT* phr, bool bModifiesData = true);

  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT Receive(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive) override;

  virtual HRESULT Transform(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive) = 0;

  bool ModifiesData() const { return m_bModifiesData; }

 protected:
  using CTransformFilter::Transform;
  bool CreatePins() override;
  // The sample must go into a buffer of the output allocator before Transform.
  bool NeedsCopy() const;
  // A buffer of the output allocator holding the sample's payload, times, flags and attached type.
  HRESULT Copy(IMediaSample* pSource, IMediaSample** ppCopy) MIVO_REQUIRES(m_csReceive);

  const bool m_bModifiesData;

  friend class CTransInPlaceInputPin;
  friend class CTransInPlaceOutputPin;
};
