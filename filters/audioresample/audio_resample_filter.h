// "Mivo AudioResample": 16-bit PCM to a configured rate and channel count through the
// polyphase channel layer, with optional correction of drift against the input's time stamps.
// Input of 3 to 8 channels is downmixed to stereo (mono for a mono output) in front of it.
#pragma once
#include <mivo/iaudioresample.h>
#include <mivo/iaudioresampledrift.h>
#include <ocidl.h>

#include <vector>

#include "channel_resampler.h"
#include "downmix.h"
#include "drift_estimator.h"
#include "kit.h"

class CAudioResample : public CStatisticsTransformFilter,
                       public IAudioResample,
                       public IAudioResampleDrift,
                       public ISpecifyPropertyPages,
                       public CFactoryCreated<CAudioResample> {
 public:
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ~CAudioResample() override;

  // CTransformFilter overrides
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) MIVO_REQUIRES(m_csReceive) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() MIVO_REQUIRES(m_csReceive) override;
  HRESULT StopStreaming() MIVO_REQUIRES(m_csReceive) override;

  // IAudioResample
  STDMETHODIMP SetInputFormat(int rate, int channels, int bits) override;
  STDMETHODIMP SetOutputFormat(int rate, int channels, int bits) override;
  STDMETHODIMP GetInputFormat(int* pRate, int* pChannels, int* pBits) override;
  STDMETHODIMP GetOutputFormat(int* pRate, int* pChannels, int* pBits) override;
  STDMETHODIMP SetCompensate(BOOL compensate) override;
  STDMETHODIMP GetCompensate(BOOL* pCompensate) override;
  STDMETHODIMP SetResample(BOOL resample) override;
  STDMETHODIMP GetResample(BOOL* pResample) override;

  // IAudioResampleDrift
  STDMETHODIMP SetSmoothDrift(BOOL smooth) override;
  STDMETHODIMP GetSmoothDrift(BOOL* pSmooth) override;
  STDMETHODIMP GetRateError(double* pPpm) override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

 private:
  friend class CFactoryCreated<CAudioResample>;
  CAudioResample(IUnknown* pOuter, HRESULT* phr);

  // Streaming steps, under m_csSettings but for FollowOutputFormat.
  HRESULT Resample(IMediaSample* pIn, IMediaSample* pOut, WAVEFORMATEX* pData) MIVO_REQUIRES(m_csSettings);
  bool Initialize(bool hasStart, REFERENCE_TIME start) MIVO_REQUIRES(m_csSettings);
  void CloseResampler() MIVO_REQUIRES(m_csSettings);
  int InputChannels() const MIVO_REQUIRES(m_csSettings);  // of the frames the running resampler reads
  void FollowOutputFormat(IMediaSample* pOut, const WAVEFORMATEX& data) MIVO_REQUIRES(m_csReceive)
      MIVO_EXCLUDES(m_csSettings);
  // Measures the drift of a stamped block and picks its correction, through the estimate when
  // smooth; steers the resampler for a spread one. *pDrift: the drift in input frames.
  mivo::DriftCorrection MeasureDrift(REFERENCE_TIME start, int64_t frames, int64_t* pDrift) MIVO_REQUIRES(m_csSettings);
  double RateErrorPpm() const MIVO_REQUIRES(m_csSettings);  // 0 while nothing is estimated
  HRESULT Convert(const BYTE* source, long length, BYTE* output, long outSize, long* pOutLength)
      MIVO_REQUIRES(m_csSettings);
  long RequiredOutputBytes() MIVO_EXCLUDES(m_csSettings);  // for the input allocator's buffers and the present formats

  // Lock order: the base's receive lock, then m_csSettings. m_csSettings and m_csNegotiation
  // are never held together, and neither is held across a call to a neighbour.
  // guards the formats, switches and streaming state below; held for a conversion
  CCritSec m_csSettings MIVO_ACQUIRED_AFTER(m_csReceive);
  WAVEFORMATEX m_wfxIn MIVO_GUARDED_BY(m_csSettings);  // as last proposed to CheckInputType or set by SetInputFormat
  DWORD m_dwChannelMask MIVO_GUARDED_BY(m_csSettings);  // WAVE_FORMAT_EXTENSIBLE's speakers with m_wfxIn; 0: none
  WAVEFORMATEX m_wfxOut MIVO_GUARDED_BY(m_csSettings);
  CCritSec m_csNegotiation;     // held by QueryInterface, GetPages and the type checks
  CSeekingPassThru m_Position;  // over the input pin, created on the first seeking request

  // streaming state (m_csSettings)
  ChannelResampler* m_pResampler MIVO_GUARDED_BY(m_csSettings);
  BOOL m_bInitialized MIVO_GUARDED_BY(m_csSettings);    // FALSE: the next sample starts a new stream configuration
  LONGLONG m_llBytesOut MIVO_GUARDED_BY(m_csSettings);  // output bytes since the drift time line started
  BOOL m_bFirstBlock MIVO_GUARDED_BY(m_csSettings);
  BOOL m_bCompensate MIVO_GUARDED_BY(m_csSettings);
  BOOL m_bResample MIVO_GUARDED_BY(m_csSettings);
  BOOL m_bSmoothDrift MIVO_GUARDED_BY(m_csSettings);  // with m_bCompensate: correct the estimated drift only
  mivo::DriftEstimator m_DriftEstimate MIVO_GUARDED_BY(m_csSettings);  // the input clock against the stamps
  bool m_bSteering MIVO_GUARDED_BY(m_csSettings);  // the estimate steers the running resampler's step
  REFERENCE_TIME m_rtStreamStart MIVO_GUARDED_BY(m_csSettings);  // where the drift time line starts
  bool m_bStreamStartKnown MIVO_GUARDED_BY(m_csSettings);        // false until a sample with a start time arrives
  std::vector<int16_t> m_backlog MIVO_GUARDED_BY(m_csSettings);  // input frames that did not fit the last output buffer
  // Input of more than two channels: the downmix in front of the resampler (inChannels 0 for
  // none), and the frames it writes for one run, allocated at initialisation.
  mivo::DownmixMatrix m_downmix MIVO_GUARDED_BY(m_csSettings);
  std::vector<int16_t> m_mixed MIVO_GUARDED_BY(m_csSettings);
  // Under the receive lock only (the streaming thread, and StartStreaming):
  WAVEFORMATEX m_wfxRefused MIVO_GUARDED_BY(m_csReceive);  // the last output format downstream refused to change to
};
