/*
 * Drives a streaming graph by hand. The pin offers the source's main type and its extras during
 * connection, then sizes the allocator from the source's buffer settings. After that, each send
 * takes one buffer from that allocator, fills it from the spec and delivers it. Sending therefore
 * needs a connected pin and a committed allocator, and the first failing step ends the send with
 * its result.
 */
#include "test_source.h"

#include <cstring>

namespace mivo_test {

CTestSourcePin::CTestSourcePin(CTestSource* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"Test source pin", pFilter, pLock, phr, L"Output"), m_pSource(pFilter) {}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType* pmt) {
  if (*pmt == m_pSource->m_mt) return S_OK;
  for (const CMediaType& mt : m_pSource->alsoOffered)
    if (*pmt == mt) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSourcePin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition == 0) return pmt->Set(m_pSource->m_mt);
  // Position 0 is the main type, so extras are shifted by one: with two extras, positions 1 and 2
  // return them and 3 ends the enumeration.
  const size_t extra = static_cast<size_t>(iPosition) - 1;
  if (extra >= m_pSource->alsoOffered.size()) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(m_pSource->alsoOffered[extra]);
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  // Copying the request keeps downstream's alignment and prefix, while count and size become the
  // source's own.
  ALLOCATOR_PROPERTIES request = *pRequest;
  request.cBuffers = m_pSource->m_bufferCount;
  request.cbBuffer = m_pSource->m_bufferSize;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual = {};
  HRESULT hr = pAlloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed yet grant other values, so the size is checked again; the count is
  // not.
  return actual.cbBuffer >= request.cbBuffer ? S_OK : E_FAIL;
}

CTestSource* CTestSource::Create(const CMediaType& mt, long bufferCount, long bufferSize) {
  auto* source = new CTestSource(mt, bufferCount, bufferSize);
  // The base class starts the count at zero, so this makes the caller's one reference.
  source->AddRef();
  return source;
}

CTestSource::CTestSource(const CMediaType& mt, long bufferCount, long bufferSize)
    : CBaseFilter(L"Test source", nullptr, &m_csFilter, GUID_NULL),
      m_mt(mt),
      m_bufferCount(bufferCount),
      m_bufferSize(bufferSize) {
  HRESULT hr = S_OK;
  m_pPin = new CTestSourcePin(this, &m_csFilter, &hr);
}

CTestSource::~CTestSource() { delete m_pPin; }

HRESULT FillSample(IMediaSample* sample, const SampleSpec& spec) {
  BYTE* data = nullptr;
  HRESULT hr = sample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  // Checked before the copy, so an oversized payload writes nothing to the buffer.
  if (static_cast<long>(spec.payload.size()) > sample->GetSize()) return E_INVALIDARG;
  if (!spec.payload.empty()) memcpy(data, spec.payload.data(), spec.payload.size());
  sample->SetActualDataLength(static_cast<long>(spec.payload.size()));
  REFERENCE_TIME start = spec.start, stop = spec.stop;
  if (spec.hasTime)
    sample->SetTime(&start, spec.hasStop ? &stop : nullptr);
  else
    sample->SetTime(nullptr, nullptr);
  sample->SetSyncPoint(spec.syncPoint);
  sample->SetPreroll(spec.preroll);
  sample->SetDiscontinuity(spec.discontinuity);
  // Set even when null, which clears a type left from the buffer's previous use.
  sample->SetMediaType(const_cast<AM_MEDIA_TYPE*>(spec.attachedType));
  // The platform's allocator hands a sample out again with the stream id it had, so a media
  // sample after a control sample must set its id back.
  ComPtr<IMediaSample2> sample2;
  if (FAILED(sample->QueryInterface(IID_IMediaSample2, sample2.ReleaseAndGetVoidAddress()))) {
    return spec.streamId == AM_STREAM_MEDIA ? hr : E_NOINTERFACE;
  }
  // Reading the whole structure first lets the write-back change the stream id alone.
  AM_SAMPLE2_PROPERTIES props = {};
  hr = sample2->GetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
  if (SUCCEEDED(hr) && props.dwStreamId != spec.streamId) {
    props.dwStreamId = spec.streamId;
    hr = sample2->SetProperties(sizeof(props), reinterpret_cast<BYTE*>(&props));
  }
  return hr;
}

HRESULT CTestSource::Send(const SampleSpec& spec) {
  ComPtr<IMediaSample> sample;
  HRESULT hr = m_pPin->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = FillSample(sample.Get(), spec);
  if (SUCCEEDED(hr)) hr = m_pPin->Deliver(sample.Get());
  return hr;
}

}  // namespace mivo_test
