#include "hostile_sample.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "guard_page_allocator.h"

namespace mivo_test {

namespace {

// Answers IMediaSample2 itself and passes IMediaSample to the guard-page sample it wraps, so
// both roads into a pin (the properties record and the single getters) tell the same lie.
class CHostileSample final : public IMediaSample2 {
 public:
  CHostileSample(IMediaSample* inner, const HostileSampleSpec& spec) : m_inner(inner), m_streamId(spec.streamId) {
    m_inner->SetActualDataLength(spec.actualLength);
    REFERENCE_TIME start = spec.start, stop = spec.stop;
    m_inner->SetTime(spec.hasTime ? &start : nullptr, spec.hasTime && spec.hasStop ? &stop : nullptr);
    m_inner->SetSyncPoint((spec.flags & AM_SAMPLE_SPLICEPOINT) != 0);
    m_inner->SetPreroll((spec.flags & AM_SAMPLE_PREROLL) != 0);
    m_inner->SetDiscontinuity((spec.flags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    if (spec.attachedType) m_inner->SetMediaType(const_cast<AM_MEDIA_TYPE*>(spec.attachedType));
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
      *ppv = static_cast<IMediaSample2*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  STDMETHODIMP GetPointer(BYTE** pp) override { return m_inner->GetPointer(pp); }
  STDMETHODIMP_(long) GetSize() override { return m_inner->GetSize(); }
  STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override { return m_inner->GetTime(pStart, pEnd); }
  STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override { return m_inner->SetTime(pStart, pEnd); }
  STDMETHODIMP IsSyncPoint() override { return m_inner->IsSyncPoint(); }
  STDMETHODIMP SetSyncPoint(BOOL b) override { return m_inner->SetSyncPoint(b); }
  STDMETHODIMP IsPreroll() override { return m_inner->IsPreroll(); }
  STDMETHODIMP SetPreroll(BOOL b) override { return m_inner->SetPreroll(b); }
  STDMETHODIMP_(long) GetActualDataLength() override { return m_inner->GetActualDataLength(); }
  STDMETHODIMP SetActualDataLength(long length) override { return m_inner->SetActualDataLength(length); }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override { return m_inner->GetMediaType(ppType); }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pType) override { return m_inner->SetMediaType(pType); }
  STDMETHODIMP IsDiscontinuity() override { return m_inner->IsDiscontinuity(); }
  STDMETHODIMP SetDiscontinuity(BOOL b) override { return m_inner->SetDiscontinuity(b); }
  STDMETHODIMP GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override { return m_inner->GetMediaTime(pStart, pEnd); }
  STDMETHODIMP SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override { return m_inner->SetMediaTime(pStart, pEnd); }

  // The record a pin reads in one call; the type in it is the caller's to free, as the
  // platform's samples hand it out.
  STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override {
    if (!pbProperties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES props = {};
    props.cbData = sizeof(props) < cbProperties ? sizeof(props) : cbProperties;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT time = m_inner->GetTime(&start, &stop);
    if (SUCCEEDED(time)) {
      props.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
      if (time == S_OK) props.dwSampleFlags |= AM_SAMPLE_STOPVALID;
      props.tStart = start;
      props.tStop = stop;
    }
    if (m_inner->IsSyncPoint() == S_OK) props.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (m_inner->IsPreroll() == S_OK) props.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (m_inner->IsDiscontinuity() == S_OK) props.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    props.lActual = m_inner->GetActualDataLength();
    props.dwStreamId = m_streamId;
    AM_MEDIA_TYPE* type = nullptr;
    if (m_inner->GetMediaType(&type) == S_OK && type) {
      props.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
      props.pMediaType = type;
    }
    m_inner->GetPointer(&props.pbBuffer);
    props.cbBuffer = m_inner->GetSize();
    if (props.pMediaType && cbProperties < offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer)) {
      DeleteMediaType(props.pMediaType);
      props.pMediaType = nullptr;
    }
    memcpy(pbProperties, &props, props.cbData);
    return S_OK;
  }
  STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override {
    if (!pbProperties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES props = {};
    memcpy(&props, pbProperties, cbProperties < sizeof(props) ? cbProperties : sizeof(props));
    m_streamId = props.dwStreamId;
    m_inner->SetSyncPoint((props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0);
    m_inner->SetPreroll((props.dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
    m_inner->SetDiscontinuity((props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
    return S_OK;
  }

 private:
  ~CHostileSample() { m_inner->Release(); }
  LONG m_refs = 1;
  IMediaSample* m_inner;  // owned
  DWORD m_streamId;
};

}  // namespace

IMediaSample* CreateHostileSample(const HostileSampleSpec& spec, uint32_t fillSeed) {
  IMediaSample* inner = CreateGuardPageSample(spec.bufferSize);
  if (!inner) return nullptr;
  BYTE* data = nullptr;
  inner->GetPointer(&data);
  uint32_t x = fillSeed * 2654435761u + 1;
  for (long i = 0; i < spec.bufferSize; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<BYTE>(x >> 23);
  }
  auto* sample = new (std::nothrow) CHostileSample(inner, spec);
  if (!sample) inner->Release();
  return sample;
}

}  // namespace mivo_test
