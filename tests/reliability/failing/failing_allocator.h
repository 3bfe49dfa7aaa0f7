// The platform's memory allocator behind a wrapper that fails SetProperties, Commit or GetBuffer
// when its fault plan says so; every other call, and every call that does not fail, goes to the
// platform's allocator unchanged.
#pragma once
#include "fault_plan.h"
#include "streams.h"

namespace mivo_test {

class CFailingAllocator final : public IMemAllocator {
 public:
  // The new allocator holds one reference, owned by the caller; null when the platform's
  // allocator cannot be created. plan must outlive it.
  static CFailingAllocator* Create(FaultPlan* plan);

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Commit() override;
  STDMETHODIMP Decommit() override;
  STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD flags) override;
  STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

 private:
  CFailingAllocator(FaultPlan* plan, IMemAllocator* inner) : m_plan(plan), m_inner(inner) {}
  ~CFailingAllocator();
  std::atomic<LONG> m_refs{1};
  FaultPlan* const m_plan;
  IMemAllocator* const m_inner;  // owned
};

}  // namespace mivo_test
