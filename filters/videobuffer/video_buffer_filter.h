// "Mivo VideoBufferFilter": any YV12, YUY2 or UYVY stream becomes 320 x 240 YV12 at 15 frames
// per second (conversion, nearest-neighbour scaling, pacing, a 3 x 3 luma median), delivered
// through the buffering output pin.
#pragma once
#include <mivo/ibufferfilter.h>
#include <ocidl.h>

#include "frame_pacer.h"
#include "output_picture.h"
#include "buffering_filter.h"
#include "kit.h"

class CVideoBufferFilter : public CBufferingFilter,
                           public ISpecifyPropertyPages,
                           public CDroppedFramesReport,
                           public CFactoryCreated<CVideoBufferFilter> {
 public:
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ~CVideoBufferFilter() override;

  // CTransformFilter overrides
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT Receive(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) MIVO_REQUIRES(m_csReceive) override;
  HRESULT StartStreaming() MIVO_REQUIRES(m_csReceive) override;
  HRESULT StopStreaming() MIVO_REQUIRES(m_csReceive) override;
  HRESULT EndFlush() override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 private:
  friend class CFactoryCreated<CVideoBufferFilter>;
  CVideoBufferFilter(IUnknown* pOuter, HRESULT* phr);

  // streaming steps, on the streaming thread under the receive lock
  void TakeAttachedType(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive);
  HRESULT EnsureFrameBuffers() MIVO_REQUIRES(m_csReceive);
  HRESULT PrepareFrame(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive);
  HRESULT AllocateFrameBuffers(const mivo::InputPicture& picture) MIVO_REQUIRES(m_csReceive);
  void FreeFrameBuffers() MIVO_REQUIRES(m_csReceive);

  // Streaming state, under the receive lock: Receive, and StartStreaming and StopStreaming, which
  // the base calls holding it; and the input's connection, which takes it too.
  mivo::FramePacer m_Pacer MIVO_GUARDED_BY(m_csReceive);
  LONG m_bPacerStarted MIVO_GUARDED_BY(m_csReceive);         // the pacer has been reset in this run
  BITMAPINFOHEADER m_bmiInput MIVO_GUARDED_BY(m_csReceive);  // header of the frames now arriving
  // Where their planes and rows lie in a sample, and the visible picture: from the same type.
  mivo::InputPicture m_Picture MIVO_GUARDED_BY(m_csReceive);
  BYTE* m_pConvertBuffer MIVO_GUARDED_BY(m_csReceive);  // 4:2:0 picture at input size, for packed input
  LONG m_cbConvertBuffer MIVO_GUARDED_BY(m_csReceive);
  // The output format, fixed at construction.
  const double m_dOutputRate;
  const LONG m_nOutputWidth;
  const LONG m_nOutputHeight;
  const LONG m_nOutputBitCount;
  BYTE* m_pFrameBuffer MIVO_GUARDED_BY(m_csReceive);  // the current output picture before the median, 115200 bytes
  // Set by EndFlush, which runs outside the receive lock; the next Receive restarts the pacer.
  std::atomic<bool> m_bFlushed;
};
