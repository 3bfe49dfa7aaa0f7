/*
 * Adds a signed offset to the times of each timed sample, then deals with a start that falls below
 * zero. The offset is shared with the interface calls under the settings lock, so a change takes
 * hold with the next sample. The stream's latest media type, kept under the receive lock, decides
 * whether such a sample can be cut or has to be emptied.
 */
#include "time_offset_filter.h"

#include <cstddef>
#include <cstring>

#include "pcm_cut.h"
#include "time_offset_record.h"

using mivo::PcmBytesBeforeZero;
using mivo::PcmDurationOf;

CTimeOffsetFilter::CTimeOffsetFilter(IUnknown* pOuter, HRESULT* phr)
    : CStatisticsTransInPlaceFilter(nullptr, pOuter, CLSID_MivoTimeOffset, phr, true),
      m_rtOffset(mivo::DEFAULT_TIME_OFFSET.value) {
  m_Statistics.AddParts(MIVO_PART_TIME_OFFSET);
  *phr = S_OK;
}

CTimeOffsetFilter::~CTimeOffsetFilter() = default;

HRESULT STDMETHODCALLTYPE CTimeOffsetFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ITimeOffsetFilter) return GetInterface(static_cast<ITimeOffsetFilter*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CStatisticsTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Shifting times needs no knowledge of the payload; the format matters only once a start turns
// negative.
HRESULT CTimeOffsetFilter::CheckInputType(const CMediaType*) { return S_OK; }

HRESULT CTimeOffsetFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  if (direction == PINDIR_OUTPUT) {
    // Keeps the type from being replaced while Transform reads its format block; released before
    // the base class is called.
    CAutoLock lock(&m_csReceive);
    m_mtCurrent = *pmt;
  }
  return CTransInPlaceFilter::SetMediaType(direction, pmt);
}

HRESULT CTimeOffsetFilter::Transform(IMediaSample* pSample) {
  AM_MEDIA_TYPE* attached = nullptr;
  // S_FALSE means the sample carries no type, so success alone is not enough. The assignment
  // copies the format block, which lets the attached type be freed at once.
  if (pSample->GetMediaType(&attached) == S_OK && attached) {
    m_mtCurrent = *attached;
    DeleteMediaType(attached);
  }

  REFERENCE_TIME start = 0, stop = 0;
  // A sample without times has nothing to shift and passes unchanged.
  if (FAILED(pSample->GetTime(&start, &stop))) return S_OK;
  {
    CAutoLock lock(&m_csSettings);
    // Wrapping sums, as the two's-complement 64-bit addition of the time line.
    start = static_cast<REFERENCE_TIME>(static_cast<uint64_t>(start) + static_cast<uint64_t>(m_rtOffset));
    stop = static_cast<REFERENCE_TIME>(static_cast<uint64_t>(stop) + static_cast<uint64_t>(m_rtOffset));
  }
  pSample->SetTime(&start, &stop);
  if (start >= 0) return S_OK;

  const WAVEFORMATEX* wfx = reinterpret_cast<const WAVEFORMATEX*>(m_mtCurrent.Format());
  // The fields read below end with nBlockAlign; a shorter block is not PCM we can cut.
  const bool pcm = m_mtCurrent.majortype == MEDIATYPE_Audio && m_mtCurrent.formattype == FORMAT_WaveFormatEx && wfx &&
                   m_mtCurrent.FormatLength() >= offsetof(WAVEFORMATEX, wBitsPerSample) &&
                   wfx->wFormatTag == WAVE_FORMAT_PCM && wfx->nAvgBytesPerSec != 0 && wfx->nBlockAlign != 0;
  if (pcm) {
    // With 176,400 bytes per second, 4-byte blocks and a start of -100,000 (-10 ms), the cut is
    // 1,764 bytes. A sample of 4,410 bytes keeps 2,646 and is restamped 0 to 150,000.
    const int64_t cut = PcmBytesBeforeZero(start, wfx->nAvgBytesPerSec, wfx->nBlockAlign);
    int64_t length = pSample->GetActualDataLength();
    // Never trust a length beyond the buffer the sample really has.
    if (length > pSample->GetSize()) length = pSample->GetSize();
    if (cut < length) {
      const int32_t remain = static_cast<int32_t>(length - cut);
      BYTE* data = nullptr;
      if (SUCCEEDED(pSample->GetPointer(&data)) && data) {
        pSample->SetPreroll(FALSE);
        pSample->SetActualDataLength(remain);
        // The ranges overlap whenever more is kept than cut, so memcpy would not do.
        memmove(data, data + cut, static_cast<size_t>(remain));
        start = 0;
        stop = PcmDurationOf(remain, wfx->nAvgBytesPerSec);
        pSample->SetTime(&start, &stop);
        m_Statistics.Update([](MIVO_STATISTICS& s) { ++s.timeOffset.samplesCut; });
        return S_OK;
      }
    }
  }
  // Reached when the format is not usable PCM, the cut takes the whole payload, or no data pointer
  // is available. The shifted negative times stay on the sample.
  pSample->SetPreroll(TRUE);
  pSample->SetActualDataLength(0);
  m_Statistics.Update([](MIVO_STATISTICS& s) { ++s.timeOffset.samplesEmptied; });
  return S_OK;
}

STDMETHODIMP CTimeOffsetFilter::SetTimeOffset(REFERENCE_TIME offset) {
  CAutoLock lock(&m_csSettings);
  m_rtOffset = offset;
  return S_OK;
}

STDMETHODIMP CTimeOffsetFilter::GetTimeOffset(REFERENCE_TIME* pOffset) {
  CAutoLock lock(&m_csSettings);
  if (!pOffset) return E_POINTER;
  *pOffset = m_rtOffset;
  return S_OK;
}

STDMETHODIMP CTimeOffsetFilter::GetPages(CAUUID* pPages) { return FillPageList(pPages, mivo::kTimeOffsetPages); }
