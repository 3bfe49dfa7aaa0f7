#include "video_frame_eater.h"

#include <cstring>
#include <new>

#include "frame_eater_record.h"

using mivo::FrameDurationForRate;
using mivo::kMaxCopies;
using mivo::SecondsFromReferenceTime;

namespace {

const GUID* const kAcceptedSubtypes[] = {
    &MEDIASUBTYPE_YUYV,   &MEDIASUBTYPE_IYUV,   &MEDIASUBTYPE_YVU9,   &MEDIASUBTYPE_Y411,  &MEDIASUBTYPE_Y41P,
    &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,   &MEDIASUBTYPE_YV12,   &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,
    &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_ARGB32,
};

// Copy k of a frame lies k frame durations later; wrapping like the 64-bit time line itself.
REFERENCE_TIME Later(REFERENCE_TIME t, int k, int64_t d) {
  return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(t) + static_cast<uint64_t>(k) * static_cast<uint64_t>(d));
}

}  // namespace

CVideoFrameEater::CVideoFrameEater(IUnknown* pOuter, HRESULT*)
    : CStatisticsTransformFilter(nullptr, pOuter, CLSID_MivoVideoFrameEater),
      CDroppedFramesReport(m_Statistics),
      m_bCompensate(mivo::DEFAULT_FRAME_COMPENSATE.value),
      m_bResetPacer(TRUE),
      m_dFrameRate(mivo::DEFAULT_FRAME_RATE.value),
      m_Copy{} {
  m_Statistics.AddParts(MIVO_PART_PACER);
}

CVideoFrameEater::~CVideoFrameEater() = default;

HRESULT STDMETHODCALLTYPE CVideoFrameEater::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CAutoLock lock(&m_csNegotiation);
  if (!ppv) return E_POINTER;
  if (riid == IID_IVideoFrameEater) return GetInterface(static_cast<IVideoFrameEater*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IAMDroppedFrames) return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
  // Without an input pin yet there is nothing to pass requests to; a later request tries again.
  if (CSeekingPassThru::Answers(riid)) return m_Position.Query(GetOwner(), m_pInput, nullptr, riid, ppv);
  return CStatisticsTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVideoFrameEater::CheckInputType(const CMediaType* mtIn) {
  CAutoLock lock(&m_csNegotiation);
  if (mtIn->majortype != MEDIATYPE_Video) return E_INVALIDARG;
  for (const GUID* subtype : kAcceptedSubtypes) {
    if (mtIn->subtype == *subtype) return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT CVideoFrameEater::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  CAutoLock lock(&m_csNegotiation);
  return mtIn->MatchesPartial(mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoFrameEater::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_pInput->CurrentMediaType();
  return S_OK;
}

// Every input payload then fits one output buffer, and as many frames can be in flight.
HRESULT CVideoFrameEater::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  return DecideBufferSizeFromUpstream(pAlloc, pProp);
}

// A bare buffer: each copy gets its own times and flags in Transform, nothing of the input's.
HRESULT CVideoFrameEater::InitializeOutputSample(IMediaSample*, IMediaSample** ppOutSample) {
  *ppOutSample = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(ppOutSample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  return *ppOutSample ? S_OK : E_UNEXPECTED;
}

// Copy m_Copy.index of the frame: its payload byte for byte, its times that many frames later.
HRESULT CVideoFrameEater::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  REFERENCE_TIME copyStart = Later(m_Copy.start, m_Copy.index, m_Copy.duration);
  REFERENCE_TIME copyStop = Later(m_Copy.stop, m_Copy.index, m_Copy.duration);
  HRESULT hr = CopySampleWithTimes(pIn, pOut, &copyStart, &copyStop);
  if (SUCCEEDED(hr) && m_Copy.index == 0 && pIn->IsDiscontinuity() == S_OK) hr = pOut->SetDiscontinuity(TRUE);
  if (SUCCEEDED(hr) && pIn->IsPreroll() == S_OK) hr = pOut->SetPreroll(TRUE);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CVideoFrameEater::StartStreaming() {
  CAutoLock lock(&m_csSettings);
  m_bResetPacer = TRUE;
  return S_OK;
}

HRESULT CVideoFrameEater::StopStreaming() {
  CAutoLock lock(&m_csSettings);
  m_bResetPacer = FALSE;
  return S_OK;
}

// A flush (a seek) ends the old time line: kept, the pacer would drop every frame of a stream that
// restarts at an earlier time until it caught up with the old one, or repeat frames after a jump.
HRESULT CVideoFrameEater::EndFlush() {
  {
    CAutoLock lock(&m_csSettings);
    m_bResetPacer = TRUE;
  }
  return CTransformFilter::EndFlush();
}

HRESULT CVideoFrameEater::Receive(IMediaSample* pIn) {
  // Stream control and other non-media samples are not frames.
  if (!IsMediaSample()) return m_pOutput->Deliver(pIn);

  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pIn->GetTime(&start, &stop);
  if (FAILED(hr)) {
    m_Statistics.NotDelivered(MIVO_REJECTED);
    return hr;
  }

  double rate;
  BOOL compensate, resetPacer;
  {
    CAutoLock lock(&m_csSettings);
    rate = m_dFrameRate;
    compensate = m_bCompensate;
    resetPacer = m_bResetPacer;
    m_bResetPacer = FALSE;
  }
  // 0 for a rate that cannot be paced; the pacer then grants one copy, so d is never used.
  const int64_t d = FrameDurationForRate(rate);
  const double startSeconds = SecondsFromReferenceTime(start);

  if (resetPacer) m_Pacer.Reset(startSeconds, kMaxCopies, rate);
  int copies = 1;
  if (compensate) {
    copies = m_Pacer.CopiesFor(startSeconds);
    m_Statistics.CountPacing(copies, m_Pacer.LastLag());
  }

  for (int k = 0; k < copies; ++k) {
    m_Copy = CopyTimes{start, stop, d, k};
    hr = DeliverTransformed(pIn);
    // A frame that outlasted a flush is stale, and so are its later copies; a downstream S_FALSE
    // is not the end of this frame's copies.
    if (FAILED(hr) || (hr == S_FALSE && m_pInput->IsFlushing())) {
      // The later copies are not tried: counted, so every copy the pacer granted is accounted for.
      m_Statistics.NotDelivered(MIVO_DISCARDED, copies - k - 1);
      return hr;
    }
  }
  return S_OK;
}

HRESULT CVideoFrameEater::CopySampleWithTimes(IMediaSample* pIn, IMediaSample* pOut, REFERENCE_TIME* pStart,
                                              REFERENCE_TIME* pStop) {
  BYTE* source = nullptr;
  BYTE* target = nullptr;
  HRESULT hr = pIn->GetPointer(&source);
  if (FAILED(hr)) return hr;
  hr = pOut->GetPointer(&target);
  if (FAILED(hr)) return hr;

  // A length beyond either buffer (or below zero) is a lie; a cut frame would be a corrupt one.
  const long length = pIn->GetActualDataLength();
  if (length < 0 || length > pIn->GetSize() || length > pOut->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  if (length > 0) memcpy(target, source, static_cast<size_t>(length));

  hr = pOut->SetActualDataLength(length);
  if (FAILED(hr)) return hr;
  hr = pOut->SetTime(pStart, pStop);
  if (FAILED(hr)) return hr;
  return pOut->SetSyncPoint(TRUE);
}

STDMETHODIMP CVideoFrameEater::GetFrameRate(double* pRate) {
  CAutoLock lock(&m_csSettings);
  if (!pRate) return E_POINTER;
  *pRate = m_dFrameRate;
  return S_OK;
}

STDMETHODIMP CVideoFrameEater::SetFrameRate(double rate) {
  CAutoLock lock(&m_csSettings);
  m_dFrameRate = rate;
  m_bResetPacer = TRUE;
  return S_OK;
}

STDMETHODIMP CVideoFrameEater::GetReserved1(double* pValue) {
  CAutoLock lock(&m_csSettings);
  if (!pValue) return E_POINTER;
  *pValue = 0.0;
  return S_OK;
}

STDMETHODIMP CVideoFrameEater::GetReserved2(void* pValue) {
  CAutoLock lock(&m_csSettings);
  return pValue ? S_OK : E_POINTER;
}

STDMETHODIMP CVideoFrameEater::GetCompensate(BOOL* pOn) {
  CAutoLock lock(&m_csSettings);
  if (!pOn) return E_POINTER;
  *pOn = m_bCompensate;
  return S_OK;
}

STDMETHODIMP CVideoFrameEater::SetCompensate(BOOL on) {
  CAutoLock lock(&m_csSettings);
  m_bCompensate = on;
  m_bResetPacer = TRUE;
  return S_OK;
}

STDMETHODIMP CVideoFrameEater::GetPages(CAUUID* pPages) {
  CAutoLock lock(&m_csNegotiation);
  return FillPageList(pPages, mivo::kFrameEaterPages);
}
