#include "video_frame_eater.h"

#include <cstring>
#include <new>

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

CUnknown* CVideoFrameEater::CreateInstance(IUnknown* pOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CVideoFrameEater(pOuter, phr);
  if (!filter) *phr = E_OUTOFMEMORY;
  return filter;
}

CVideoFrameEater::CVideoFrameEater(IUnknown* pOuter, HRESULT*)
    : CTransformFilter(nullptr, pOuter, CLSID_MivoVideoFrameEater),
      m_pPosition(nullptr),
      m_bCompensate(TRUE),
      m_bResetPacer(TRUE),
      m_dFrameRate(29.97) {}

CVideoFrameEater::~CVideoFrameEater() { delete m_pPosition; }

HRESULT STDMETHODCALLTYPE CVideoFrameEater::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CAutoLock lock(&m_csNegotiation);
  if (!ppv) return E_POINTER;
  if (riid == IID_IVideoFrameEater) return GetInterface(static_cast<IVideoFrameEater*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    if (!m_pPosition) {
      HRESULT hr = S_OK;
      auto* position = new (std::nothrow) CPosPassThru(nullptr, GetOwner(), &hr, static_cast<IPin*>(m_pInput));
      if (!position) return E_OUTOFMEMORY;
      if (FAILED(hr)) {
        // Without an input pin there is nothing to pass requests to; a later request tries again.
        delete position;
        *ppv = nullptr;
        return hr;
      }
      m_pPosition = position;
    }
    return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
  }
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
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

HRESULT CVideoFrameEater::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  // Every input payload then fits one output buffer, and as many frames can be in flight.
  HRESULT hr = m_pInput->UpstreamBufferProperties(pProp);
  if (FAILED(hr)) return E_UNEXPECTED;

  ALLOCATOR_PROPERTIES actual = {};
  hr = pAlloc->SetProperties(pProp, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < pProp->cBuffers || actual.cbBuffer < pProp->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT CVideoFrameEater::Transform(IMediaSample*, IMediaSample*) { return S_OK; }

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
  if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pIn);

  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pIn->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;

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
  const bool discontinuity = pIn->IsDiscontinuity() == S_OK;
  const bool preroll = pIn->IsPreroll() == S_OK;
  const double startSeconds = SecondsFromReferenceTime(start);

  if (resetPacer) m_Pacer.Reset(startSeconds, kMaxCopies, rate);
  int copies = 1;
  if (compensate) copies = m_Pacer.CopiesFor(startSeconds);

  for (int k = 0; k < copies; ++k) {
    IMediaSample* pOut = nullptr;
    hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    if (!pOut) return hr;
    // The wait for a buffer may have outlasted a flush that began meanwhile: the frame is stale.
    if (m_pInput->IsFlushing()) {
      pOut->Release();
      return S_FALSE;
    }
    REFERENCE_TIME copyStart = Later(start, k, d), copyStop = Later(stop, k, d);
    hr = CopySampleWithTimes(pIn, pOut, &copyStart, &copyStop);
    if (SUCCEEDED(hr) && k == 0 && discontinuity) hr = pOut->SetDiscontinuity(TRUE);
    if (SUCCEEDED(hr) && preroll) hr = pOut->SetPreroll(TRUE);
    if (SUCCEEDED(hr)) hr = m_pOutput->Deliver(pOut);
    pOut->Release();
    if (FAILED(hr)) return hr;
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
  static const CLSID* const kPages[] = {&CLSID_MivoVideoFrameEaterProperties};
  return FillPageList(pPages, kPages, 1);
}
