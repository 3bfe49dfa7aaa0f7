// "Mivo TimeOffset": shifts the time stamps of every sample in place; PCM audio that would start
// before zero is cut at zero, anything else starting before zero is emptied and marked preroll.
#pragma once
#include <mivo/itimeoffsetfilter.h>
#include <ocidl.h>

#include "kit.h"

class CTimeOffsetFilter : public CStatisticsTransInPlaceFilter,
                          public ITimeOffsetFilter,
                          public ISpecifyPropertyPages,
                          public CFactoryCreated<CTimeOffsetFilter> {
 public:
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ~CTimeOffsetFilter() override;

  // CTransInPlaceFilter overrides
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT Transform(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive) override;

  // ITimeOffsetFilter
  STDMETHODIMP SetTimeOffset(REFERENCE_TIME offset) override;
  STDMETHODIMP GetTimeOffset(REFERENCE_TIME* pOffset) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 private:
  friend class CFactoryCreated<CTimeOffsetFilter>;
  CTimeOffsetFilter(IUnknown* pOuter, HRESULT* phr);

  CCritSec m_csSettings
      MIVO_ACQUIRED_AFTER(m_csReceive);  // guards m_rtOffset only; held for the two additions of a sample
  REFERENCE_TIME m_rtOffset MIVO_GUARDED_BY(m_csSettings);
  // The stream's latest type: the output connection's, replaced by any type a sample carries.
  // Written at connection and on the streaming thread, both under the receive lock.
  CMediaType m_mtCurrent MIVO_GUARDED_BY(m_csReceive);
};
