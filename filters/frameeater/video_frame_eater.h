// "Mivo VideoFrameEater": makes a video stream follow a target frame rate by dropping input
// frames or delivering them several times, each copy byte for byte with times spaced one
// output frame apart. The media type passes through unchanged.
#pragma once
#include <mivo/ivideoframeeater.h>
#include <ocidl.h>

#include "frame_pacer.h"
#include "kit.h"

class CVideoFrameEater : public CStatisticsTransformFilter,
                         public IVideoFrameEater,
                         public ISpecifyPropertyPages,
                         public CDroppedFramesReport,
                         public CFactoryCreated<CVideoFrameEater> {
 public:
  DECLARE_IUNKNOWN
  // Also answers IMediaSeeking and IMediaPosition on the filter, passed upstream.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ~CVideoFrameEater() override;

  // CTransformFilter overrides
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) MIVO_REQUIRES(m_csReceive) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT StartStreaming() MIVO_REQUIRES(m_csReceive) override;
  HRESULT StopStreaming() MIVO_REQUIRES(m_csReceive) override;
  HRESULT Receive(IMediaSample* pIn) MIVO_REQUIRES(m_csReceive) override;
  HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) MIVO_REQUIRES(m_csReceive) override;
  HRESULT EndFlush() override;

  // IVideoFrameEater
  STDMETHODIMP GetFrameRate(double* pRate) override;
  STDMETHODIMP SetFrameRate(double rate) override;
  STDMETHODIMP GetReserved1(double* pValue) override;
  STDMETHODIMP GetReserved2(void* pValue) override;
  STDMETHODIMP GetCompensate(BOOL* pOn) override;
  STDMETHODIMP SetCompensate(BOOL on) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 private:
  friend class CFactoryCreated<CVideoFrameEater>;
  CVideoFrameEater(IUnknown* pOuter, HRESULT* phr);
  HRESULT CopySampleWithTimes(IMediaSample* pIn, IMediaSample* pOut, REFERENCE_TIME* pStart, REFERENCE_TIME* pStop);

  // Guards the settings below. Receive reads them once per frame, so a setting never changes in
  // the middle of a frame, and lets go before it waits for a buffer or delivers: a page's calls
  // never wait behind a full pool or a paused renderer. Taken after the receive lock.
  CCritSec m_csSettings MIVO_ACQUIRED_AFTER(m_csReceive);
  // Serialises interface lookup, the type checks and GetPages. Never held together with m_csSettings.
  CCritSec m_csNegotiation;
  CSeekingPassThru m_Position;  // created on the first seeking request that succeeds

  // settings, under m_csSettings
  BOOL m_bCompensate MIVO_GUARDED_BY(m_csSettings);  // FALSE: one copy per frame, the pacer is not consulted
  BOOL m_bResetPacer MIVO_GUARDED_BY(m_csSettings);  // the next received frame re-arms the pacer
  double m_dFrameRate MIVO_GUARDED_BY(m_csSettings);
  // streaming state, under the receive lock
  mivo::FramePacer m_Pacer MIVO_GUARDED_BY(m_csReceive);
  // The copy Transform makes next: the frame's times, the spacing of its copies, which copy.
  struct CopyTimes {
    REFERENCE_TIME start, stop;
    int64_t duration;
    int index;
  };
  CopyTimes m_Copy MIVO_GUARDED_BY(m_csReceive);
};
