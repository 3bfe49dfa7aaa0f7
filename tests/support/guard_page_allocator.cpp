/*
 * Serves media samples whose memory comes from GuardedBuffer, one fresh mapping per sample and no
 * pool. SetProperties fixes the size while the allocator is decommitted, Commit opens GetBuffer,
 * and GetBuffer hands that size to CreateGuardPageSample, which can also be called without an
 * allocator. A sample owns its buffer and holds no pointer to the allocator, so the two have
 * separate lifetimes and reference counts.
 */
#include "guard_page_allocator.h"

#include <exception>
#include <memory>
#include <new>

#include "guarded_buffer.h"

namespace mivo_test {

namespace {

class CGuardPageSample final : public IMediaSample {
 public:
  explicit CGuardPageSample(long size) : m_size(size) {
    // GuardedBuffer throws when its pages cannot be mapped or protected; the exception stops here
    // and Valid() reports the failure instead.
    try {
      m_guarded = std::make_unique<GuardedBuffer>(static_cast<size_t>(size));
    } catch (const std::exception&) {
      m_guarded.reset();
    }
  }
  ~CGuardPageSample() {
    if (m_type) DeleteMediaType(m_type);
  }
  bool Valid() const { return m_guarded != nullptr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the member is gone after delete.
    const LONG refs = InterlockedDecrement(&m_refs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
  }

  STDMETHODIMP GetPointer(BYTE** pp) override {
    if (!pp) return E_POINTER;
    *pp = m_guarded->data();
    return S_OK;
  }
  STDMETHODIMP_(long) GetSize() override { return m_size; }
  STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    if (!m_hasTime) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_start;
    // A start without a stop still yields a non-empty interval: start 100 gives end 101, with a
    // success code that tells the caller the end is made up.
    if (!m_hasStop) {
      *pEnd = m_start + 1;
      return VFW_S_NO_STOP_TIME;
    }
    *pEnd = m_stop;
    return S_OK;
  }
  STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override {
    // A null start clears the time altogether, even if a stop is passed.
    m_hasTime = pStart != nullptr;
    m_hasStop = pStart && pEnd;
    if (pStart) m_start = *pStart;
    if (pEnd) m_stop = *pEnd;
    return S_OK;
  }
  STDMETHODIMP IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
  STDMETHODIMP SetSyncPoint(BOOL b) override {
    m_sync = b != FALSE;
    return S_OK;
  }
  STDMETHODIMP IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL b) override {
    m_preroll = b != FALSE;
    return S_OK;
  }
  STDMETHODIMP_(long) GetActualDataLength() override { return m_actual; }
  STDMETHODIMP SetActualDataLength(long length) override {
    m_actual = length;
    return S_OK;
  }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override {
    if (!ppType) return E_POINTER;
    *ppType = nullptr;
    if (!m_type) return S_FALSE;
    *ppType = CreateMediaType(m_type);
    return *ppType ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pType) override {
    if (m_type) DeleteMediaType(m_type);
    m_type = pType ? CreateMediaType(pType) : nullptr;
    return S_OK;
  }
  STDMETHODIMP IsDiscontinuity() override { return m_discontinuity ? S_OK : S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL b) override {
    m_discontinuity = b != FALSE;
    return S_OK;
  }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  LONG m_refs = 1;
  long m_size;
  // Stays zero until SetActualDataLength is called, whatever the buffer's size.
  long m_actual = 0;
  std::unique_ptr<GuardedBuffer> m_guarded;  // the buffer, ending against its guard page
  bool m_hasTime = false, m_hasStop = false;
  REFERENCE_TIME m_start = 0, m_stop = 0;
  bool m_sync = false, m_preroll = false, m_discontinuity = false;
  AM_MEDIA_TYPE* m_type = nullptr;
};

}  // namespace

IMediaSample* CreateGuardPageSample(long size) {
  // A negative size would turn into a huge size_t in the constructor's cast.
  if (size < 0) return nullptr;
  auto* sample = new (std::nothrow) CGuardPageSample(size);
  if (sample && !sample->Valid()) {
    // Drops the only reference, which deletes the sample that has no buffer.
    sample->Release();
    return nullptr;
  }
  return sample;
}

CGuardPageAllocator* CGuardPageAllocator::Create() { return new CGuardPageAllocator(); }

STDMETHODIMP CGuardPageAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGuardPageAllocator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }

STDMETHODIMP_(ULONG) CGuardPageAllocator::Release() {
  const LONG refs = InterlockedDecrement(&m_refs);
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

STDMETHODIMP CGuardPageAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  CAutoLock lock(&m_cs);
  if (m_committed) return VFW_E_ALREADY_COMMITTED;
  if (pRequest->cbBuffer < 0 || pRequest->cBuffers < 0) return E_INVALIDARG;
  // The buffer count is recorded and reported but does not limit how many samples GetBuffer gives
  // out.
  m_props = *pRequest;
  // With 4096-byte pages a 100-byte buffer starts at offset 3996, which is not a multiple of 16,
  // so no larger alignment can be promised.
  m_props.cbAlign = 1;  // the buffer's end, not its start, is what this allocator places
  m_props.cbPrefix = 0;
  *pActual = m_props;
  return S_OK;
}

STDMETHODIMP CGuardPageAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  CAutoLock lock(&m_cs);
  *pProps = m_props;
  return S_OK;
}

STDMETHODIMP CGuardPageAllocator::Commit() {
  CAutoLock lock(&m_cs);
  m_committed = true;
  return S_OK;
}

STDMETHODIMP CGuardPageAllocator::Decommit() {
  CAutoLock lock(&m_cs);
  // Only later GetBuffer calls are refused; samples already handed out stay usable.
  m_committed = false;
  return S_OK;
}

STDMETHODIMP CGuardPageAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  long size;
  {
    // The lock covers just the check and the copy of the size, so pages are mapped without holding
    // it. There is no wait for a free buffer, hence the unused flags.
    CAutoLock lock(&m_cs);
    if (!m_committed) return VFW_E_NOT_COMMITTED;
    size = m_props.cbBuffer;
  }
  *ppBuffer = CreateGuardPageSample(size);
  return *ppBuffer ? S_OK : E_OUTOFMEMORY;
}

// Nothing to take back: a sample deletes itself at its last Release.
STDMETHODIMP CGuardPageAllocator::ReleaseBuffer(IMediaSample*) { return S_OK; }

}  // namespace mivo_test
