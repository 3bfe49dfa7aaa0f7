// One input, one output, a new output buffer per sample: the base of every copying filter.
#pragma once
#include "base_filter.h"
#include "input_pin.h"
#include "output_pin.h"
#include "pos_passthru.h"
#include "stream_observer.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
 public:
  CTransformInputPin(const wchar_t* pObjectName, CTransformFilter* pFilter, HRESULT* phr, const wchar_t* pName);

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;

  // Stream calls: under the receive lock, passed to the filter.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  HRESULT CheckStreaming() override;

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
 public:
  CTransformOutputPin(const wchar_t* pObjectName, CTransformFilter* pFilter, HRESULT* phr, const wchar_t* pName);
  ~CTransformOutputPin() override;

  DECLARE_IUNKNOWN
  // Seeking requests pass upstream through the input pin's connection.
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;

  // Quality messages from downstream: the filter may act, else they go upstream.
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

  // Reported to the filter's observer: the time spent waiting for a buffer.
  HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                            DWORD dwFlags) override;
  // When a sample goes downstream: at once here; a pin that delivers later overrides it and
  // delivers through DeliverDownstream when the time comes.
  HRESULT Deliver(IMediaSample* pSample) override;
  // Downstream's Receive, and its verdict reported to the filter's observer: the one place a
  // sample is counted out.
  HRESULT DeliverDownstream(IMediaSample* pSample);
  CTransformFilter* TransformFilter() const { return m_pTransformFilter; }

 protected:
  CTransformFilter* m_pTransformFilter;
  CSeekingPassThru m_Position;  // over the input pin, refusing queries while it flushes
};

// A transform reports what its pins and steps do with each sample to the observer its owner
// plugs in (SetStreamObserver), if any.
class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const wchar_t* pName, IUnknown* pOuter, REFCLSID clsid);
  ~CTransformFilter() override;

  // Set once, by the constructor of a class built on this one, before any pin exists; the
  // observer outlives the filter's streaming.
  void SetStreamObserver(CStreamObserver* pObserver) { m_pObserver = pObserver; }
  CStreamObserver* StreamObserver() const { return m_pObserver; }

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // What a transform supplies.
  // Streaming steps run under the receive lock; overrides carry the same annotation.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) MIVO_REQUIRES(m_csReceive);
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

  // Steps a transform may override.
  virtual HRESULT StartStreaming() MIVO_REQUIRES(m_csReceive) { return S_OK; }
  virtual HRESULT StopStreaming() MIVO_REQUIRES(m_csReceive) { return S_OK; }
  virtual HRESULT AlterQuality(Quality) { return S_FALSE; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT Receive(IMediaSample* pSample) MIVO_REQUIRES(m_csReceive);
  virtual HRESULT EndOfStream() MIVO_REQUIRES(m_csReceive);
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // A free output buffer carrying the input's times and flags (not its attached type).
  virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) MIVO_REQUIRES(m_csReceive);
  // The received sample's times, flags and media times onto pDest (not its attached type).
  void CopySampleProperties(IMediaSample* pSource, IMediaSample* pDest);

  CTransformInputPin* InputPin() const { return m_pInput; }
  CTransformOutputPin* OutputPin() const { return m_pOutput; }

 protected:
  // Makes the two pins on the first GetPin, unless the constructor already made its own.
  virtual bool CreatePins();
  // Takes both pins, or deletes both when either is missing or hr failed.
  bool InstallPins(CTransformInputPin* pInput, CTransformOutputPin* pOutput, HRESULT hr);

  // The steps of Receive, for a transform that delivers other than one copy per received sample.
  // The sample being received carries media, not stream control (which passes on as it is).
  bool IsMediaSample() const;
  // One output sample for pIn: a buffer from InitializeOutputSample; S_FALSE and nothing delivered
  // when a flush began while it waited for the buffer; else Transform, and its verdict delivered.
  HRESULT DeliverTransformed(IMediaSample* pIn) MIVO_REQUIRES(m_csReceive);
  // Transform's verdict on pOut: S_OK delivers it; S_FALSE drops it as skipped, sends
  // EC_QUALITY_CHANGE once a run and gives S_OK; any other result is returned undelivered.
  HRESULT DeliverVerdict(IMediaSample* pOut, HRESULT hrTransform) MIVO_REQUIRES(m_csReceive);
  // An output pool shaped like upstream's buffers (UpstreamBufferProperties): their size (at least
  // minBufferBytes), alignment and prefix, and at least minBuffers of them. E_UNEXPECTED while the
  // input is unconnected, E_FAIL when the allocator grants less.
  HRESULT DecideBufferSizeFromUpstream(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest, LONG minBuffers = 0,
                                       LONG minBufferBytes = 0);

  // Reports to the observer, when there is one. Its own locking, if any, comes after every lock.
  void ReportLost(SampleLoss why) {
    if (m_pObserver) m_pObserver->SampleLost(why);
  }
  CStreamObserver* m_pObserver;  // fixed before streaming; may be null

  // Lock order: m_csFilter, then m_csReceive, then the derived filter's locks, then the innermost
  // locks of the base classes (a pin's connection and allocator locks, m_csPins, m_csInfo, a queue's
  // lock). m_csFilter is held by state changes and flushes while they wait for the streaming
  // thread; m_csReceive by the streaming thread while it calls downstream. So no call that a
  // neighbour, a page or a streaming thread makes may take m_csFilter.
  CCritSec m_csFilter;                                   // state changes, connection, pin activation, flushes
  CCritSec m_csReceive MIVO_ACQUIRED_AFTER(m_csFilter);  // held by the input pin around Receive and EndOfStream
  CCritSec m_csPins MIVO_ACQUIRED_AFTER(m_csReceive);    // innermost: the pins' creation on the first GetPin
  // Made once under m_csPins, then fixed for the filter's life.
  CTransformInputPin* m_pInput;
  CTransformOutputPin* m_pOutput;
  bool m_bEOSDelivered MIVO_GUARDED_BY(m_csFilter);  // Pause told downstream that nothing comes
  // Streaming state that every Pause also clears, from running too, so not under the receive lock.
  std::atomic<bool> m_bSampleSkipped;   // the last sample's Transform said not to deliver it
  std::atomic<bool> m_bQualityChanged;  // EC_QUALITY_CHANGE sent in this run

  friend class CTransformInputPin;
  friend class CTransformOutputPin;
};
