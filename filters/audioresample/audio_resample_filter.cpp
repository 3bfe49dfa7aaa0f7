#include "audio_resample_filter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "audio_resample_record.h"
#include "resample_plan.h"

namespace {

// Every WAVEFORMATEX field up to and including wBitsPerSample.
constexpr size_t kWaveHeaderBytes = offsetof(WAVEFORMATEX, cbSize);
// Input frames kept for the next sample when an output buffer is too small; beyond this the
// stream is refused rather than let a backlog grow without end.
constexpr size_t kMaxBacklogBytes = 16 << 20;
// Frames downmixed for one run of the channel layer: a block of more is converted in runs of
// this many, through a buffer made once per stream configuration.
constexpr int kMixFrames = 8192;

WAVEFORMATEX MakeWaveFormat(int rate, int channels, int bits) {
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = static_cast<WORD>(channels);
  wfx.nSamplesPerSec = static_cast<DWORD>(rate);
  // 32-bit products as the format defines them; wrapping made explicit.
  const int32_t bytesPerSec =
      static_cast<int32_t>(static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * static_cast<uint32_t>(bits));
  const int32_t blockBits = static_cast<int32_t>(static_cast<uint32_t>(channels) * static_cast<uint32_t>(bits));
  wfx.nAvgBytesPerSec = static_cast<DWORD>(bytesPerSec / 8);
  wfx.nBlockAlign = static_cast<WORD>(blockBits / 8);
  wfx.wBitsPerSample = static_cast<WORD>(bits);
  wfx.cbSize = 0;
  return wfx;
}

// The conversion reads and writes frames of channels x 16 bits and divides by the rates and
// the byte rate: any other format cannot be processed.
bool UsableFormat(const WAVEFORMATEX& wfx) {
  return wfx.nSamplesPerSec != 0 && wfx.nAvgBytesPerSec != 0 && wfx.nBlockAlign != 0 && wfx.nChannels != 0 &&
         wfx.nBlockAlign == wfx.nChannels * 2u;
}

HRESULT BuildOutputType(const WAVEFORMATEX& wfx, CMediaType* pmt) {
  pmt->InitMediaType();
  pmt->SetSampleSize(1);
  pmt->SetType(&MEDIATYPE_Audio);
  pmt->SetSubtype(&MEDIASUBTYPE_PCM);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetFormatType(&FORMAT_WaveFormatEx);
  if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof(WAVEFORMATEX))) return E_OUTOFMEMORY;
  return S_OK;
}

void GetFormat(const WAVEFORMATEX& wfx, int* pRate, int* pChannels, int* pBits) {
  if (pRate) *pRate = static_cast<int>(wfx.nSamplesPerSec);
  if (pChannels) *pChannels = wfx.nChannels;
  if (pBits) *pBits = wfx.wBitsPerSample;
}

}  // namespace

CAudioResample::CAudioResample(IUnknown* pOuter, HRESULT* phr)
    : CStatisticsTransformFilter(nullptr, pOuter, CLSID_MivoAudioResample),
      m_wfxIn(),
      m_dwChannelMask(0),
      m_wfxOut(MakeWaveFormat(mivo::DEFAULT_OUTPUT_RATE.value, mivo::DEFAULT_OUTPUT_CHANNELS.value,
                              mivo::DEFAULT_OUTPUT_BITS.value)),
      m_pResampler(nullptr),
      m_bInitialized(FALSE),
      m_llBytesOut(0),
      m_bFirstBlock(TRUE),
      m_bCompensate(mivo::DEFAULT_AUDIO_COMPENSATE.value),
      m_bResample(mivo::DEFAULT_RESAMPLE.value),
      m_bSmoothDrift(mivo::DEFAULT_SMOOTH_DRIFT.value),
      m_bSteering(false),
      m_rtStreamStart(0),
      m_bStreamStartKnown(false),
      m_wfxRefused() {
  m_Statistics.AddParts(MIVO_PART_AUDIO_RESAMPLE);
  *phr = S_OK;
}

CAudioResample::~CAudioResample() { CloseResampler(); }

HRESULT STDMETHODCALLTYPE CAudioResample::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  CAutoLock lock(&m_csNegotiation);
  if (riid == IID_IAudioResample) return GetInterface(static_cast<IAudioResample*>(this), ppv);
  if (riid == IID_IAudioResampleDrift) return GetInterface(static_cast<IAudioResampleDrift*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (CSeekingPassThru::Answers(riid)) {
    // The pins are made on the first request for one; without them there is no memory.
    CBasePin* input = GetPin(0);
    if (!input) {
      *ppv = nullptr;
      return E_OUTOFMEMORY;
    }
    return m_Position.Query(GetOwner(), input, nullptr, riid, ppv);
  }
  return CStatisticsTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- negotiation

HRESULT CAudioResample::CheckInputType(const CMediaType* mtIn) {
  WAVEFORMATEX header = {};
  DWORD mask = 0;
  bool extensionUsable = true;
  {
    CAutoLock lock(&m_csNegotiation);
    if (!mtIn || mtIn->majortype != MEDIATYPE_Audio || mtIn->subtype != MEDIASUBTYPE_PCM ||
        mtIn->formattype != FORMAT_WaveFormatEx || !mtIn->Format() || mtIn->FormatLength() == 0) {
      return E_INVALIDARG;
    }
    // A block shorter than the header leaves the missing fields 0, which no test below passes.
    memcpy(&header, mtIn->Format(), std::min<size_t>(mtIn->FormatLength(), sizeof(WAVEFORMATEX)));
    if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
      // The extension is read only where the block and its own size both hold all of it.
      constexpr size_t kExtensionBytes = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
      if (mtIn->FormatLength() >= sizeof(WAVEFORMATEXTENSIBLE) && header.cbSize >= kExtensionBytes) {
        WAVEFORMATEXTENSIBLE ext;
        memcpy(&ext, mtIn->Format(), sizeof ext);
        mask = ext.dwChannelMask;
        // KSDATAFORMAT_SUBTYPE_PCM is the same GUID as MEDIASUBTYPE_PCM.
        extensionUsable = ext.SubFormat == MEDIASUBTYPE_PCM && ext.Samples.wValidBitsPerSample <= 16;
      } else {
        extensionUsable = false;
      }
    }
  }
  {
    CAutoLock lock(&m_csSettings);
    m_wfxIn = header;  // kept even when the bit width is refused
    m_dwChannelMask = mask;
  }
  if (header.wBitsPerSample != 16) return E_INVALIDARG;
  // Beyond what the downmix takes, refused here rather than connected and dropped sample by sample.
  if (header.nChannels == 0 || header.nChannels > mivo::kMaxDownmixChannels) return E_INVALIDARG;
  // More than two channels are placed by the extension's speaker mask, which must be whole and
  // describe PCM; one or two channels are taken as they always were.
  if (header.nChannels > 2 && !extensionUsable) return E_INVALIDARG;
  return S_OK;
}

HRESULT CAudioResample::CheckTransform(const CMediaType*, const CMediaType*) {
  CAutoLock lock(&m_csNegotiation);
  return S_OK;
}

HRESULT CAudioResample::GetMediaType(int iPosition, CMediaType* pMediaType) {
  static const struct {
    int channels, rate;
  } kOffered[] = {{1, 16000}, {2, 16000}, {1, 22050}, {2, 22050}, {1, 32000},
                  {2, 32000}, {1, 44100}, {2, 44100}, {1, 48000}, {2, 48000}};
  WAVEFORMATEX configured;
  {
    CAutoLock lock(&m_csSettings);
    configured = m_wfxOut;
  }
  CAutoLock lock(&m_csNegotiation);
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 10) return VFW_S_NO_MORE_ITEMS;
  if (!pMediaType) return E_POINTER;
  const WAVEFORMATEX wfx =
      iPosition == 0 ? configured : MakeWaveFormat(kOffered[iPosition - 1].rate, kOffered[iPosition - 1].channels, 16);
  return BuildOutputType(wfx, pMediaType);
}

long CAudioResample::RequiredOutputBytes() {
  ALLOCATOR_PROPERTIES upstream = {};
  if (m_pInput) m_pInput->UpstreamBufferProperties(&upstream);
  CAutoLock lock(&m_csSettings);
  return static_cast<long>(mivo::OutputBufferBytes(upstream.cbBuffer, m_wfxIn.nBlockAlign, m_wfxIn.nSamplesPerSec,
                                                   m_wfxOut.nBlockAlign, m_wfxOut.nSamplesPerSec));
}

HRESULT CAudioResample::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) {
  const long required = RequiredOutputBytes();
  CAutoLock lock(&m_csNegotiation);
  if (!pAllocator || !pProp) return E_POINTER;
  pProp->cBuffers = 1;
  pProp->cbBuffer = required;
  pProp->cbAlign = 1;
  pProp->cbPrefix = 0;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAllocator->SetProperties(pProp, &actual);
  if (FAILED(hr)) return hr;
  // Above the floor a smaller buffer still works: what does not fit waits for the next one.
  if (actual.cbBuffer < mivo::kMinOutputBufferBytes) return E_FAIL;
  return S_OK;
}

// ---- streaming

HRESULT CAudioResample::StartStreaming() {
  {
    CAutoLock lock(&m_csSettings);
    CloseResampler();
    m_bInitialized = FALSE;
    m_rtStreamStart = 0;
    m_bStreamStartKnown = false;
    m_backlog.clear();
    m_wfxRefused = WAVEFORMATEX{};
  }
  // Settings or the upstream allocator may have changed since connection; the output allocator
  // is not committed yet, so its buffers can still grow.
  IMemAllocator* allocator = m_pOutput ? m_pOutput->PeekAllocator() : nullptr;
  ALLOCATOR_PROPERTIES props = {};
  if (allocator && SUCCEEDED(allocator->GetProperties(&props))) {
    const long required = RequiredOutputBytes();
    if (props.cbBuffer < required) {
      props.cbBuffer = required;
      ALLOCATOR_PROPERTIES actual = {};
      allocator->SetProperties(&props, &actual);
    }
  }
  return S_OK;
}

HRESULT CAudioResample::StopStreaming() {
  CAutoLock lock(&m_csSettings);
  CloseResampler();
  m_backlog.clear();
  return S_OK;
}

int CAudioResample::InputChannels() const {
  return m_downmix.inChannels != 0 ? m_downmix.inChannels : m_pResampler->in_channels;
}

void CAudioResample::CloseResampler() {
  if (m_pResampler) channel_resampler_close(m_pResampler);
  m_pResampler = nullptr;
}

bool CAudioResample::Initialize(bool hasStart, REFERENCE_TIME start) {
  CloseResampler();
  m_backlog.clear();
  m_llBytesOut = 0;
  m_bFirstBlock = TRUE;
  m_rtStreamStart = hasStart ? start : 0;
  m_bStreamStartKnown = hasStart;
  m_DriftEstimate.Reset(m_wfxIn.nSamplesPerSec);
  m_bSteering = false;
  if (!UsableFormat(m_wfxIn) || !UsableFormat(m_wfxOut)) return false;
  if (m_wfxIn.nSamplesPerSec > INT_MAX || m_wfxOut.nSamplesPerSec > INT_MAX) return false;
  m_downmix = mivo::DownmixMatrix{};
  int resampledChannels = m_wfxIn.nChannels;
  if (resampledChannels > 2) {
    // Stereo for every output of two channels or more (the channel layer lays stereo out in
    // them), mono for a mono output.
    if (!mivo::MakeDownmix(m_wfxIn.nChannels, m_dwChannelMask, m_wfxOut.nChannels >= 2 ? 2 : 1, &m_downmix))
      return false;
    try {
      m_mixed.assign(static_cast<size_t>(kMixFrames) * static_cast<size_t>(m_downmix.outChannels), 0);
    } catch (const std::bad_alloc&) {
      m_downmix = mivo::DownmixMatrix{};
      return false;
    }
    resampledChannels = m_downmix.outChannels;
  }
  m_pResampler =
      channel_resampler_init(m_wfxOut.nChannels, resampledChannels, static_cast<int>(m_wfxOut.nSamplesPerSec),
                             static_cast<int>(m_wfxIn.nSamplesPerSec));
  if (!m_pResampler) {
    m_downmix = mivo::DownmixMatrix{};
    return false;
  }
  m_bInitialized = TRUE;
  return true;
}

// Outside the settings lock: QueryAccept goes downstream, which may take its time (a paused
// renderer), and a page's getters must not wait behind it.
void CAudioResample::FollowOutputFormat(IMediaSample* pOut, const WAVEFORMATEX& data) {
  const CMediaType& current = m_pOutput->CurrentMediaType();
  if (current.formattype == FORMAT_WaveFormatEx && current.Format() && current.FormatLength() >= kWaveHeaderBytes &&
      memcmp(current.Format(), &data, kWaveHeaderBytes) == 0) {
    return;
  }
  if (memcmp(&m_wfxRefused, &data, kWaveHeaderBytes) == 0) return;
  CMediaType mt;
  IPin* peer = m_pOutput->GetConnected();
  if (SUCCEEDED(BuildOutputType(data, &mt)) && peer && peer->QueryAccept(&mt) == S_OK &&
      pOut->SetMediaType(&mt) == S_OK) {
    // The pin's type follows, so the change is announced once. The filter lock cannot be taken
    // here (Stop holds it while waiting for the receive lock we are under).
    m_pOutput->SetMediaType(&mt);
  } else {
    m_wfxRefused = data;  // not asked again until the format changes once more
  }
}

HRESULT CAudioResample::Convert(const BYTE* source, long length, BYTE* output, long outSize, long* pOutLength) {
  *pOutLength = 0;
  // Frames as the resampler was built for: SetInputFormat may have changed m_wfxIn since.
  const int inChannels = InputChannels();
  const bool mixing = m_downmix.inChannels != 0;
  const int outChannels = m_pResampler->out_channels;
  int64_t frames = length / (inChannels * 2);
  const int16_t* input = reinterpret_cast<const int16_t*>(source);
  std::vector<int16_t> joined;
  if (!m_backlog.empty()) {
    try {
      joined.reserve(m_backlog.size() + static_cast<size_t>(frames * inChannels));
      joined.assign(m_backlog.begin(), m_backlog.end());
      joined.insert(joined.end(), input, input + frames * inChannels);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    m_backlog.clear();
    input = joined.data();
    frames = static_cast<int64_t>(joined.size()) / inChannels;
  }

  // One run per block when the output buffer has room for the channel layer's bound (always,
  // with buffers sized at connection); otherwise as many runs as fit, the rest kept.
  const int64_t capacity = outSize / (outChannels * 2);
  int16_t* out = reinterpret_cast<int16_t*>(output);
  int64_t done = 0, produced = 0;
  do {
    const int64_t fit = mivo::FramesThatFit(capacity - produced, m_pResampler->ratio);
    if (fit <= 0 && done < frames) break;
    const int64_t chunk = std::min<int64_t>({fit, frames - done, mixing ? kMixFrames : INT_MAX / 8});
    const int16_t* run = input + done * inChannels;
    if (mixing) {
      mivo::Downmix(m_downmix, run, m_mixed.data(), static_cast<size_t>(chunk));
      run = m_mixed.data();
    }
    produced += channel_resampler_run(m_pResampler, out + produced * outChannels, run, static_cast<int>(chunk));
    done += chunk;
  } while (done < frames);

  if (done < frames) {
    const size_t rest = static_cast<size_t>((frames - done) * inChannels);
    if (rest * sizeof(int16_t) > kMaxBacklogBytes) return VFW_E_BUFFER_OVERFLOW;
    try {
      m_backlog.assign(input + done * inChannels, input + done * inChannels + rest);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  *pOutLength = static_cast<long>(produced * outChannels * 2);
  return S_OK;
}

HRESULT CAudioResample::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  WAVEFORMATEX data;
  HRESULT hr;
  {
    CAutoLock lock(&m_csSettings);
    hr = Resample(pIn, pOut, &data);
  }
  if (hr == S_OK) FollowOutputFormat(pOut, data);
  return hr;
}

HRESULT CAudioResample::Resample(IMediaSample* pIn, IMediaSample* pOut, WAVEFORMATEX* pData) {
  if (pIn->IsDiscontinuity() == S_OK) m_bInitialized = FALSE;
  // A type on the sample is a new input format: CheckInputType has already taken its header.
  AM_MEDIA_TYPE* attached = nullptr;
  if (pIn->GetMediaType(&attached) == S_OK && attached) {
    DeleteMediaType(attached);
    m_bInitialized = FALSE;
  }

  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timeResult = pIn->GetTime(&start, &stop);
  const bool hasStart = SUCCEEDED(timeResult);
  const bool hasStop = timeResult == S_OK;
  BYTE* inData = nullptr;
  BYTE* outData = nullptr;
  if (FAILED(pIn->GetPointer(&inData))) inData = nullptr;
  if (FAILED(pOut->GetPointer(&outData)) || !outData) return S_FALSE;
  // Never trust a length beyond the buffer the sample really has.
  long inLength = inData ? std::max(0L, std::min(pIn->GetActualDataLength(), pIn->GetSize())) : 0;
  const long outSize = pOut->GetSize();

  if (!m_bInitialized && !Initialize(hasStart, start)) return S_FALSE;
  if (!m_pResampler) return S_FALSE;
  if (hasStart && !m_bStreamStartKnown) {
    // The time line starts at the first sample that has a time; untimed output before it does not count.
    m_rtStreamStart = start;
    m_llBytesOut = 0;
    m_bStreamStartKnown = true;
    m_DriftEstimate.Reset(m_wfxIn.nSamplesPerSec);
  }
  // The data's actual format, which the output type follows once the block is converted.
  // Copied unconverted, more than two channels still go out downmixed, at the input's rate:
  // the output pin carries one or two channels.
  const bool mixing = m_downmix.inChannels != 0;
  *pData = m_bResample ? m_wfxOut
           : mixing    ? MakeWaveFormat(static_cast<int>(m_wfxIn.nSamplesPerSec), m_downmix.outChannels, 16)
                       : m_wfxIn;

  const BYTE* source = inData;
  long sourceLength = inLength;
  std::vector<BYTE> padded;
  const uint32_t frameBytes = static_cast<uint32_t>(InputChannels()) * 2;
  MIVO_AUDIO_RESAMPLE_STATISTICS counted = {};  // this block's share, added in one step below
  bool driftMeasured = false;
  if (m_bSteering && !(m_bSmoothDrift && m_bCompensate)) {
    // The estimate was switched off: the resampler goes back to its nominal step.
    polyphase_compensate(m_pResampler->core, 0, 1);
    m_bSteering = false;
  }
  const bool smoothing = m_bSmoothDrift && m_bCompensate;
  if (smoothing && !hasStart) m_DriftEstimate.Advance(inLength / frameBytes);
  // m_wfxOut cannot change without a new initialisation, m_wfxIn can (SetInputFormat).
  if (hasStart && m_bCompensate && m_wfxIn.nAvgBytesPerSec != 0) {
    int64_t drift = 0;
    const mivo::DriftCorrection correction = MeasureDrift(start, inLength / frameBytes, &drift);
    const int64_t driftBytes = drift * frameBytes;
    counted.lastDriftFrames = drift;
    driftMeasured = true;
    switch (correction) {
      case mivo::DriftCorrection::None:
        break;
      case mivo::DriftCorrection::SkipInput: {
        const long skip = static_cast<long>(std::min<int64_t>(-driftBytes, inLength));
        source += skip;
        sourceLength -= skip;
        counted.skippedInputFrames = skip / frameBytes;
        counted.correctionsAtOnce = 1;
        break;
      }
      case mivo::DriftCorrection::InsertSilence: {
        const double byteRatio =
            static_cast<double>(m_wfxOut.nAvgBytesPerSec) / static_cast<double>(m_wfxIn.nAvgBytesPerSec);
        const int64_t silence = mivo::SilenceBytes(driftBytes, inLength, outSize, byteRatio, frameBytes);
        if (silence > 0) {
          try {
            padded.assign(static_cast<size_t>(silence + inLength), 0);
            if (inLength > 0) memcpy(padded.data() + silence, inData, static_cast<size_t>(inLength));
            source = padded.data();
            sourceLength = static_cast<long>(padded.size());
            counted.silenceFrames = silence / frameBytes;
            counted.correctionsAtOnce = 1;
          } catch (const std::bad_alloc&) {
            // Without the buffer the block goes through unchanged.
          }
        }
        break;
      }
      case mivo::DriftCorrection::Spread:
        // Steered by the estimate on every block, which is not counted as a correction.
        if (!smoothing) counted.correctionsSpread = 1;
        break;
    }
  }
  const double rateError = RateErrorPpm();

  if (!m_bResample) {
    // Copied bytes take no correction: only the conversion reads the padded or shortened block.
    counted.silenceFrames = counted.skippedInputFrames = 0;
    counted.correctionsSpread = counted.correctionsAtOnce = 0;
  }

  long outLength = 0;
  if (m_bResample) {
    HRESULT hr = Convert(source, sourceLength, outData, outSize, &outLength);
    if (FAILED(hr)) return hr;
  } else {
    m_backlog.clear();
    // Output buffers are sized to the upstream's, so only a sample larger than its own
    // allocator's buffers gets here.
    if (mixing) {
      const int64_t frames = inLength / frameBytes;
      const int64_t bytes = frames * m_downmix.outChannels * 2;
      if (bytes > outSize) return VFW_E_BUFFER_OVERFLOW;
      mivo::Downmix(m_downmix, reinterpret_cast<const int16_t*>(inData), reinterpret_cast<int16_t*>(outData),
                    static_cast<size_t>(frames));
      outLength = static_cast<long>(bytes);
    } else {
      if (inLength > outSize) return VFW_E_BUFFER_OVERFLOW;
      if (inLength > 0) memcpy(outData, inData, static_cast<size_t>(inLength));
      outLength = inLength;
    }
  }

  if (hasStart) {
    const bool zeroed = m_bCompensate && m_bFirstBlock;
    REFERENCE_TIME outStart = zeroed ? 0 : start, outStop = zeroed ? 0 : stop;
    pOut->SetTime(&outStart, hasStop || zeroed ? &outStop : nullptr);
  } else {
    pOut->SetTime(nullptr, nullptr);
  }
  pOut->SetMediaTime(nullptr, nullptr);  // input positions mean nothing at another rate
  pOut->SetActualDataLength(outLength);
  pOut->SetPreroll(pIn->IsPreroll() == S_OK);
  pOut->SetDiscontinuity(pIn->IsDiscontinuity() == S_OK);
  pOut->SetSyncPoint(pIn->IsSyncPoint() == S_OK);

  m_llBytesOut += outLength;
  m_bFirstBlock = FALSE;

  const uint32_t outFrameBytes = m_bResample ? static_cast<uint32_t>(m_pResampler->out_channels) * 2
                                 : mixing    ? static_cast<uint32_t>(m_downmix.outChannels) * 2
                                             : frameBytes;
  counted.inputFrames = inLength / frameBytes;
  counted.outputFrames = outLength / outFrameBytes;
  m_Statistics.Update([&](MIVO_STATISTICS& s) {
    MIVO_AUDIO_RESAMPLE_STATISTICS& a = s.audioResample;
    a.inputFrames += counted.inputFrames;
    a.outputFrames += counted.outputFrames;
    a.silenceFrames += counted.silenceFrames;
    a.skippedInputFrames += counted.skippedInputFrames;
    a.correctionsSpread += counted.correctionsSpread;
    a.correctionsAtOnce += counted.correctionsAtOnce;
    if (driftMeasured) a.lastDriftFrames = counted.lastDriftFrames;
    s.audioRateErrorPpm = rateError;
  });
  return S_OK;
}

mivo::DriftCorrection CAudioResample::MeasureDrift(REFERENCE_TIME start, int64_t frames, int64_t* pDrift) {
  const uint32_t inRate = m_wfxIn.nSamplesPerSec;
  if (!m_bSmoothDrift) {
    *pDrift = mivo::DriftFrames(start, m_rtStreamStart, m_llBytesOut, m_wfxOut.nAvgBytesPerSec, inRate);
    const mivo::DriftCorrection correction = mivo::ChooseCorrection(*pDrift, inRate);
    if (correction == mivo::DriftCorrection::Spread) {
      polyphase_compensate(m_pResampler->core, static_cast<int>(*pDrift), static_cast<int>(inRate / 2));
    }
    return correction;
  }
  // Against the estimated line instead of the stamp itself; the resampler's step follows the
  // estimated rate on every block, so a spread correction never runs out inside a stream.
  const mivo::DriftObservation seen = m_DriftEstimate.Observe(start, m_rtStreamStart, frames);
  const double produced = static_cast<double>(m_llBytesOut) / static_cast<double>(m_wfxOut.nAvgBytesPerSec);
  *pDrift = mivo::LineDriftFrames(seen.lineSeconds, produced, inRate);
  const mivo::DriftCorrection correction = mivo::ChooseSmoothCorrection(*pDrift, inRate, seen.jumped);
  if (correction == mivo::DriftCorrection::Spread) {
    polyphase_compensate(m_pResampler->core, mivo::DriftSteerDelta(m_DriftEstimate.Steer(seen.lineSeconds, produced)),
                         mivo::kDriftSteerDistance);
    m_bSteering = true;
  }
  return correction;
}

double CAudioResample::RateErrorPpm() const {
  return m_bSmoothDrift && m_bCompensate ? m_DriftEstimate.RateErrorPpm() : 0.0;
}

// ---- IAudioResample

STDMETHODIMP CAudioResample::SetInputFormat(int rate, int channels, int bits) {
  CAutoLock lock(&m_csSettings);
  m_wfxIn = MakeWaveFormat(rate, channels, bits);
  m_dwChannelMask = 0;  // a format of three numbers has the usual channel order
  return S_OK;
}

STDMETHODIMP CAudioResample::SetOutputFormat(int rate, int channels, int bits) {
  CAutoLock lock(&m_csSettings);
  m_wfxOut = MakeWaveFormat(rate, channels, bits);
  m_bInitialized = FALSE;
  return S_OK;
}

STDMETHODIMP CAudioResample::GetInputFormat(int* pRate, int* pChannels, int* pBits) {
  CAutoLock lock(&m_csSettings);
  GetFormat(m_wfxIn, pRate, pChannels, pBits);
  return pRate && pChannels && pBits ? S_OK : E_POINTER;
}

STDMETHODIMP CAudioResample::GetOutputFormat(int* pRate, int* pChannels, int* pBits) {
  CAutoLock lock(&m_csSettings);
  GetFormat(m_wfxOut, pRate, pChannels, pBits);
  return pRate && pChannels && pBits ? S_OK : E_POINTER;
}

STDMETHODIMP CAudioResample::SetCompensate(BOOL compensate) {
  CAutoLock lock(&m_csSettings);
  m_bCompensate = compensate;
  m_bInitialized = FALSE;
  return S_OK;
}

STDMETHODIMP CAudioResample::GetCompensate(BOOL* pCompensate) {
  CAutoLock lock(&m_csSettings);
  if (!pCompensate) return E_POINTER;
  *pCompensate = m_bCompensate;
  return S_OK;
}

STDMETHODIMP CAudioResample::SetResample(BOOL resample) {
  CAutoLock lock(&m_csSettings);
  m_bResample = resample;
  return S_OK;
}

STDMETHODIMP CAudioResample::GetResample(BOOL* pResample) {
  CAutoLock lock(&m_csSettings);
  if (!pResample) return E_POINTER;
  *pResample = m_bResample;
  return S_OK;
}

// ---- IAudioResampleDrift

STDMETHODIMP CAudioResample::SetSmoothDrift(BOOL smooth) {
  CAutoLock lock(&m_csSettings);
  // Switched on, the estimate starts from the next stamp; the drift time line stays.
  if (smooth && !m_bSmoothDrift) m_DriftEstimate.Reset(m_wfxIn.nSamplesPerSec);
  m_bSmoothDrift = smooth;
  return S_OK;
}

STDMETHODIMP CAudioResample::GetSmoothDrift(BOOL* pSmooth) {
  CAutoLock lock(&m_csSettings);
  if (!pSmooth) return E_POINTER;
  *pSmooth = m_bSmoothDrift;
  return S_OK;
}

STDMETHODIMP CAudioResample::GetRateError(double* pPpm) {
  CAutoLock lock(&m_csSettings);
  if (!pPpm) return E_POINTER;
  *pPpm = RateErrorPpm();
  return S_OK;
}

// ---- ISpecifyPropertyPages

STDMETHODIMP CAudioResample::GetPages(CAUUID* pPages) {
  CAutoLock lock(&m_csNegotiation);
  return FillPageList(pPages, mivo::kAudioResamplePages);
}
