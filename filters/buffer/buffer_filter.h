// "Mivo BufferFilter": passes any media type through, copying every sample into a buffer of its
// own pool and handing the copy to a delivery worker, so upstream and downstream run apart.
#pragma once
#include <mivo/ibufferfilter.h>
#include <ocidl.h>

#include "buffering_output_pin.h"
#include "kit.h"

#include "buffering_control.h"

class CBufferFilter : public CStatisticsTransformFilter,
                      public IBufferFilter,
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

  // IBufferFilter
  STDMETHODIMP SetBufferCount(LONG count) override;
  STDMETHODIMP GetBufferCount(LONG* pCount) override;
  STDMETHODIMP GetFreeBufferCount(LONG* pCount) override;
  STDMETHODIMP SetDeliveryPriority(LONG priority) override;
  STDMETHODIMP SetCopyBuffer(LONG copy) override;
  STDMETHODIMP GetCopyBuffer(LONG* pCopy) override;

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
  CBufferFilterOutputPin* BufferingOutput() const { return static_cast<CBufferFilterOutputPin*>(m_pOutput); }
  // IBufferFilter's methods, on this filter's settings.
  BufferingControl Control();

  LONG m_nBufferCount MIVO_GUARDED_BY(m_csSettings);  // fewest output buffers asked for when the output connects
  // The settings lock: guards m_nBufferCount and the settings below. Held only to read or write
  // them, never across a wait for a buffer or a call downstream, so a page's calls never wait
  // behind a full pool or a paused renderer. After the receive lock, before the output pin's
  // queue-pointer lock and the queue's own lock.
  CCritSec m_csSettings MIVO_ACQUIRED_AFTER(m_csReceive);
  LONG m_nSkipFirstFrames MIVO_GUARDED_BY(m_csSettings);  // media samples dropped at the start of each run
  // Streaming state, under the receive lock (Receive, and StartStreaming on the way to paused).
  LONG m_nFramesToSkip MIVO_GUARDED_BY(m_csReceive);  // still to drop in this run
  LONG m_bCopyBuffer MIVO_GUARDED_BY(m_csSettings);   // payload copied only at exactly 1
};
