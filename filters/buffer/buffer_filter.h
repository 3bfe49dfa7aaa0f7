// "Mivo BufferFilter": passes any media type through, copying every sample into a buffer of its
// own pool and handing the copy to a delivery worker, so upstream and downstream run apart.
#pragma once
#include <mivo/ibufferfilter.h>
#include <ocidl.h>

#include "buffering_filter.h"
#include "kit.h"

class CBufferFilter : public CBufferingFilter,
                      public IBufferFilter2,
                      public ISpecifyPropertyPages,
                      public CFactoryCreated<CBufferFilter> {
 public:
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ~CBufferFilter() override;

  // CTransformFilter overrides
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT Receive(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) MIVO_REQUIRES(m_csReceive) override;
  HRESULT StartStreaming() MIVO_REQUIRES(m_csReceive) override;
  HRESULT StopStreaming() MIVO_REQUIRES(m_csReceive) override;

  // IBufferFilter2
  STDMETHODIMP SetSkipFirstFrames(LONG count) override;
  STDMETHODIMP GetSkipFirstFrames(LONG* pCount) override;
  STDMETHODIMP Reserved1(LONG, LONG) override;
  STDMETHODIMP Reserved2(LONG, LONG) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 private:
  friend class CFactoryCreated<CBufferFilter>;
  CBufferFilter(IUnknown* pOuter, HRESULT* phr);

  // Under the base's settings lock, beside the buffer count and the copy switch (payload copied
  // only at exactly 1).
  LONG m_nSkipFirstFrames MIVO_GUARDED_BY(m_csSettings);  // media samples dropped at the start of each run
  // Streaming state, under the receive lock (Receive, and StartStreaming on the way to paused).
  LONG m_nFramesToSkip MIVO_GUARDED_BY(m_csReceive);  // still to drop in this run
};
