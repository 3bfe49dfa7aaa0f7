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
  // With the output connected under another type, the output is reconnected with this one.
  HRESULT CompleteConnect(IPin* pReceivePin) override;

 protected:
  CTransInPlaceFilter* m_pInPlaceFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
 public:
  CTransInPlaceOutputPin(const wchar_t* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, const wchar_t* pName);

  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  // Tries the input's own type first, so a downstream pin that takes it needs no reconnection
  // upstream; then every type upstream offers.
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  // A type other than the input's is taken only when upstream accepts it too; the input is
  // then reconnected with it, so both pins carry one type.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // Refuses to stream while the two pins' types differ (a reconnection still pending).
  HRESULT Active() override;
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
  // Reconnects pPin to its peer with mt, which the peer has said it accepts: through the graph
  // (IFilterGraph2::ReconnectEx), or, outside a graph that can, the pins directly, the old type
  // restored when the peer refuses after all. S_OK once done or scheduled; a graph manager may
  // reconnect on a thread of its own, after the call.
  HRESULT ReconnectPin(CBasePin* pPin, const CMediaType& mt);
  // The pins' types agree, or one of them is unconnected.
  bool TypesAgree();
  // A buffer of the output allocator holding the sample's payload, times, flags and attached type.
  HRESULT Copy(IMediaSample* pSource, IMediaSample** ppCopy) MIVO_REQUIRES(m_csReceive);

  const bool m_bModifiesData;
  // Set while ReconnectPin runs, so the pins' own CompleteConnect does not reconnect in turn.
  // Connections run under the filter lock, which holds every read and write of it.
  bool m_bReconnecting = false;

  friend class CTransInPlaceInputPin;
  friend class CTransInPlaceOutputPin;
};
