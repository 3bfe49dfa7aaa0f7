// An IMemAllocator whose every sample's buffer ends exactly against an inaccessible page, so a
// filter that reads or writes one byte past a sample's buffer faults at once. Its samples accept
// any actual length, even one beyond their buffer, so a test can make a sample lie about its data.
#pragma once
#include "streams.h"

namespace mivo_test {

// A sample of size bytes (size 0 allowed) against a guard page; one reference, the caller's.
IMediaSample* CreateGuardPageSample(long size);

class CGuardPageAllocator final : public IMemAllocator {
 public:
  // The new allocator holds one reference, owned by the caller.
  static CGuardPageAllocator* Create();

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  // A new guarded buffer of the agreed size every time; freed when its last reference goes.
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  CGuardPageAllocator() = default;
  LONG m_refs = 1;
  CCritSec m_cs;  // guards the two below
  ALLOCATOR_PROPERTIES m_props = {1, 0, 1, 0};
  bool m_committed = false;
};

}  // namespace mivo_test
