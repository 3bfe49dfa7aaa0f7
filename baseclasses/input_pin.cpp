/*
 * Receives pushed samples on a filter's input side and keeps the allocator agreed with upstream.
 * GetAllocator and NotifyAllocator fill one allocator slot under m_csAllocator, BreakConnect
 * empties it, and Inactive decommits what it holds. Receive first asks CheckStreaming, then fills
 * m_SampleProps and checks an attached type. The flush and runtime error flags decide whether
 * samples are admitted: a refused type sets the error, and EndFlush, Inactive or BreakConnect
 * clears it.
 */
#include "input_pin.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <dvdmedia.h>

#include "com_ptr.h"

CBaseInputPin::CBaseInputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             const wchar_t* pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(false),
      m_bAllocatorNotified(false),
      m_bFlushing(false) {
  memset(&m_SampleProps, 0, sizeof(m_SampleProps));
}

CBaseInputPin::~CBaseInputPin() {
  if (m_pAllocator) m_pAllocator->Release();
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast picks the IMemInputPin base, whose vtable differs from the one the pin's IPin side
  // uses.
  if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  // Held across the creation, so two callers at once get the same allocator. m_bAllocatorNotified
  // stays false here: an allocator merely offered does not count as upstream's until
  // NotifyAllocator names it.
  CAutoLock lock(&m_csAllocator);
  if (!m_pAllocator) {
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(&m_pAllocator));
    if (FAILED(hr)) {
      m_pAllocator = nullptr;
      *ppAllocator = nullptr;
      return hr;
    }
  }
  *ppAllocator = m_pAllocator;
  // One reference stays with the pin, this one goes to the caller.
  m_pAllocator->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (!pAllocator) return E_POINTER;
  // The new reference is taken before the old one is dropped, so announcing the allocator already
  // held cannot destroy it on the way.
  ComPtr<IMemAllocator> allocator(pAllocator);
  // The one replaced is released after the allocator lock.
  ComPtr<IMemAllocator> old;
  {
    CAutoLock lock(&m_csAllocator);
    // Adopt takes over the field's reference without adding one, and Detach below hands the new
    // reference to the field, so the counts balance.
    old = ComPtr<IMemAllocator>::Adopt(m_pAllocator);
    m_pAllocator = allocator.Detach();
    m_bReadOnly = bReadOnly != FALSE;
    m_bAllocatorNotified = true;
  }
  return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

namespace {

constexpr LONG kUnknownSampleBytes = 65536;

// Bytes one sample of this type may need; 0 when the type does not say.
int64_t SampleBytesOfType(const CMediaType& mt) {
  int64_t bytes = 0;
  // The candidates that follow can only raise this figure; the largest wins, because a type may
  // leave lSampleSize or biSizeImage at 0.
  if (mt.bFixedSizeSamples && mt.lSampleSize > 0) bytes = mt.lSampleSize;
  const BITMAPINFOHEADER* bmi = nullptr;
  if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    bmi = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
  } else if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    bmi = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
  }
  if (bmi) {
    // Height is negative for top-down pictures. Widening to 64 bits before negating keeps the most
    // negative LONG from overflowing.
    const int64_t w = bmi->biWidth < 0 ? -static_cast<int64_t>(bmi->biWidth) : bmi->biWidth;
    const int64_t h = bmi->biHeight < 0 ? -static_cast<int64_t>(bmi->biHeight) : bmi->biHeight;
    // Bits rounded up to whole bytes: 1920 x -1080 at 12 bits gives 24883200 bits, so 3110400
    // bytes.
    const int64_t picture = (w * h * bmi->biBitCount + 7) / 8;
    bytes = std::max<int64_t>({bytes, static_cast<int64_t>(bmi->biSizeImage), picture});
  }
  // PCMWAVEFORMAT is the shorter, older layout without cbSize; nAvgBytesPerSec lies in the part
  // both share.
  if (mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat && mt.cbFormat >= sizeof(PCMWAVEFORMAT)) {
    bytes = std::max<int64_t>(bytes, reinterpret_cast<const WAVEFORMAT*>(mt.pbFormat)->nAvgBytesPerSec);
  }
  return bytes;
}

}  // namespace

HRESULT CBaseInputPin::UpstreamBufferProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  *pProps = ALLOCATOR_PROPERTIES{};
  ComPtr<IMemAllocator> announced;
  {
    CAutoLock lock(&m_csAllocator);
    // Only an announced allocator counts, not one GetAllocator made. The reference taken here
    // keeps it alive while GetProperties runs outside the lock.
    if (m_bAllocatorNotified) announced = ComPtr<IMemAllocator>(m_pAllocator);
  }
  if (announced) return announced->GetProperties(pProps);
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  CMediaType mt;
  HRESULT hr = CopyConnectionType(&mt);
  if (FAILED(hr)) return hr;
  const int64_t bytes = SampleBytesOfType(mt);
  pProps->cBuffers = 1;
  // cbBuffer is a LONG, so a larger 64-bit size is capped at LONG_MAX instead of wrapping
  // negative.
  pProps->cbBuffer = bytes <= 0 ? kUnknownSampleBytes : static_cast<LONG>(std::min<int64_t>(bytes, LONG_MAX));
  pProps->cbAlign = 1;
  pProps->cbPrefix = 0;
  return S_OK;
}

HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (IsStopped()) return VFW_E_WRONG_STATE;
  // Tested before the runtime error, so a flushing pin answers S_FALSE even when an error is set.
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  // Compared with S_OK, not tested with FAILED: S_FALSE during a flush is a success code and must
  // still turn the sample away.
  if (hr != S_OK) return hr;

  // Samples from allocators without IMediaSample2 still get a full property record.
  ComPtr<IMediaSample2> pSample2;
  if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, pSample2.ReleaseAndGetVoidAddress()))) {
    hr = pSample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
    if (FAILED(hr)) return hr;
  } else {
    memset(&m_SampleProps, 0, sizeof(m_SampleProps));
    m_SampleProps.cbData = sizeof(m_SampleProps);
    m_SampleProps.dwStreamId = AM_STREAM_MEDIA;
    hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
    // GetTime also succeeds when only the start is known (VFW_S_NO_STOP_TIME); the stop time is
    // marked valid on plain S_OK alone.
    if (SUCCEEDED(hr)) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
      if (hr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    if (pSample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (pSample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (pSample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    AM_MEDIA_TYPE* pmt = nullptr;
    // S_FALSE means the type has not changed. With S_OK the caller owns the returned copy.
    if (pSample->GetMediaType(&pmt) == S_OK && pmt) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
      m_SampleProps.pMediaType = pmt;  // freed below
    }
    m_SampleProps.lActual = pSample->GetActualDataLength();
    m_SampleProps.cbBuffer = pSample->GetSize();
    pSample->GetPointer(&m_SampleProps.pbBuffer);
  }

  if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    HRESULT hrType = S_OK;
    if (m_SampleProps.pMediaType) {
      CMediaType mt(*m_SampleProps.pMediaType);
      // Goes through CheckConnectionType, so a change to MEDIATYPE_Stream in mid-stream is refused
      // just as it is at connection.
      hrType = CheckConnectionType(&mt);
    }
    // Only the copy from GetMediaType is ours to free; a type reported through IMediaSample2
    // belongs to the sample. Clearing the pointer keeps SampleProps from exposing freed memory.
    if (!pSample2 && m_SampleProps.pMediaType) {
      DeleteMediaType(m_SampleProps.pMediaType);
      m_SampleProps.pMediaType = nullptr;
    }
    if (hrType != S_OK) {
      // A type this pin cannot take ends the stream: downstream gets end of stream, the graph an abort.
      // End of stream first: once the error is set, the pin refuses stream calls itself.
      EndOfStream();
      // From here CheckStreaming answers VFW_E_RUNTIME_ERROR to further samples until the flag is
      // cleared.
      m_bRunTimeError = true;
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
  }
  return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) {
  if (!pSamples || !nSamplesProcessed) return E_POINTER;
  HRESULT hr = S_OK;
  *nSamplesProcessed = 0;
  while (nSamples-- > 0) {
    // The count doubles as the index of the next sample. If the second of three is refused, the
    // count stays 1 and the caller gets that refusal code. With nSamples 0 the result is S_OK.
    hr = Receive(pSamples[*nSamplesProcessed]);
    if (hr != S_OK) break;
    ++*nSamplesProcessed;
  }
  return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
  // Blocks when any connected output's downstream may block, or when we cannot tell.
  int outputs = 0;
  for (int i = 0; i < m_pFilter->GetPinCount(); ++i) {
    CBasePin* pin = m_pFilter->GetPin(i);
    if (!pin || pin->Direction() != PINDIR_OUTPUT) continue;
    IPin* peer = pin->GetConnected();
    if (!peer) continue;
    ++outputs;
    ComPtr<IMemInputPin> mem;
    if (FAILED(peer->QueryInterface(IID_IMemInputPin, mem.ReleaseAndGetVoidAddress()))) return S_OK;
    // One peer that does not answer S_FALSE settles it; S_FALSE is returned only after every
    // connected output's peer has given it.
    if (mem->ReceiveCanBlock() != S_FALSE) return S_OK;
  }
  return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
  // Affects this pin only: nothing is passed downstream here.
  m_bFlushing = true;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  // A pin that offers IAsyncReader waits for its reader to pull: it would never push a sample.
  ComPtr<IAsyncReader> reader;
  if (SUCCEEDED(pPin->QueryInterface(IID_IAsyncReader, reader.ReleaseAndGetVoidAddress())) && reader) {
    return VFW_E_NO_TRANSPORT;
  }
  return S_OK;
}

HRESULT CBaseInputPin::CheckConnectionType(const CMediaType* pmt) {
  // Decided before the derived pin's CheckMediaType is asked, so an override that accepts
  // everything still gets no byte stream.
  if (pmt->majortype == MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
  return CheckMediaType(pmt);
}

HRESULT CBaseInputPin::BreakConnect() {
  // A flush belongs to its connection: the upstream pin that began it can no longer end it, and
  // a new connection must not find every sample refused.
  m_bFlushing = false;
  m_bRunTimeError = false;
  // Decommitted and released after the allocator lock.
  ComPtr<IMemAllocator> allocator;
  {
    CAutoLock lock(&m_csAllocator);
    // The field's reference moves to the local, so the field must be nulled without a Release.
    allocator = ComPtr<IMemAllocator>::Adopt(m_pAllocator);
    m_pAllocator = nullptr;
    m_bAllocatorNotified = false;
    m_bReadOnly = false;
  }
  if (allocator) allocator->Decommit();
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // A runtime error ends with the streaming run, so the next start is not refused because of it.
  m_bRunTimeError = false;
  // Upstream waiting in our allocator's GetBuffer wakes with a failure.
  IMemAllocator* allocator = PeekAllocator();
  // CBaseFilter::Stop passes on the first failure from its pins; having no allocator is not one.
  return allocator ? allocator->Decommit() : S_OK;
}
