#include "buffer_filter.h"

#include <cstring>
#include <new>

#include "buffer_filter_record.h"

CBufferFilter::CBufferFilter(IUnknown* pOuter, HRESULT* phr)
    : CBufferingFilter(mivo::kBufferFilterRecord.displayName, pOuter, CLSID_MivoBufferFilter,
                       mivo::DEFAULT_BUFFER_COUNT.value, mivo::DEFAULT_COPY_BUFFER.value),
      m_nSkipFirstFrames(mivo::DEFAULT_SKIP_FIRST_FRAMES.value),
      m_nFramesToSkip(0) {
  CreateBufferingPins(L"Buffer filter input pin", L"Buffer filter output pin", phr);
}

CBufferFilter::~CBufferFilter() = default;

HRESULT STDMETHODCALLTYPE CBufferFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBufferFilter2) return GetInterface(static_cast<IBufferFilter2*>(this), ppv);
  if (riid == IID_ISpecifyPropertyPages) return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CBufferingFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Any type will do, since Transform moves bytes without interpreting them.
HRESULT CBufferFilter::CheckInputType(const CMediaType*) { return S_OK; }

HRESULT CBufferFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  // Format blocks are not compared: the output is the input's stream, whatever its block says.
  if (mtIn->majortype == mtOut->majortype && mtIn->subtype == mtOut->subtype && mtIn->formattype == mtOut->formattype) {
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBufferFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  // There is a single choice, at position 0: the type the input is connected with.
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pMediaType->Set(m_pInput->CurrentMediaType());
}

HRESULT CBufferFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProp) {
  return DecideBufferSizeFromUpstream(pAllocator, pProp, BufferCount());
}

HRESULT CBufferFilter::StartStreaming() {
  CAutoLock lock(&m_csSettings);
  // With a setting of 3, the first three media samples of the run are dropped and the fourth goes
  // through; a later change of the setting leaves this counter alone.
  m_nFramesToSkip = m_nSkipFirstFrames;
  return S_OK;
}

// Whatever was still queued has been dropped by then: the output pin's deactivation destroys the
// queue before this runs. Stop does not let the queue drain first, so a stop is never held up by
// a downstream that has stopped taking samples.
HRESULT CBufferFilter::StopStreaming() { return S_OK; }

// A skipped sample takes no output buffer; stream control is never counted.
HRESULT CBufferFilter::Receive(IMediaSample* pSample) {
  if (IsMediaSample() && m_nFramesToSkip > 0) {
    --m_nFramesToSkip;
    m_Statistics.Update([](MIVO_STATISTICS& s) {
      ++s.buffering.samplesSkipped;
      ++s.stream.notDelivered[MIVO_DROPPED];
    });
    // S_OK keeps upstream sending; S_FALSE from Receive would tell it to stop.
    return S_OK;
  }
  return CTransformFilter::Receive(pSample);
}

HRESULT CBufferFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* source = nullptr;
  BYTE* destination = nullptr;
  pIn->GetPointer(&source);
  pOut->GetPointer(&destination);
  const long length = pIn->GetActualDataLength();
  // An upstream sample may claim more data than its own buffer holds; never read past it.
  if (!source || !destination || length <= 0 || length > pOut->GetSize() || length > pIn->GetSize()) return S_FALSE;
  if (CopyBuffer() == 1) {
    memcpy(destination, source, static_cast<size_t>(length));
    pOut->SetActualDataLength(length);
  } else {
    pOut->SetActualDataLength(0);
  }
  return S_OK;
}

STDMETHODIMP CBufferFilter::SetSkipFirstFrames(LONG count) {
  CAutoLock lock(&m_csSettings);
  // Stored without a range check; Receive drops only while its counter is above 0, so zero and
  // negative values skip nothing.
  m_nSkipFirstFrames = count;
  return S_OK;
}

STDMETHODIMP CBufferFilter::GetSkipFirstFrames(LONG* pCount) {
  CAutoLock lock(&m_csSettings);
  if (!pCount) return E_POINTER;
  *pCount = m_nSkipFirstFrames;
  return S_OK;
}

// Both reserved methods accept any arguments, change nothing and report success.
STDMETHODIMP CBufferFilter::Reserved1(LONG, LONG) { return S_OK; }
STDMETHODIMP CBufferFilter::Reserved2(LONG, LONG) { return S_OK; }

STDMETHODIMP CBufferFilter::GetPages(CAUUID* pPages) { return FillPageList(pPages, mivo::kBufferFilterPages); }
