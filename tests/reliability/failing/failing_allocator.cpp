/*
 * Forwards IMemAllocator calls to an inner allocator made through COM, asking the shared fault
 * plan first in SetProperties, Commit and GetBuffer. A planned fault is returned without reaching
 * the inner allocator, except that SetProperties can pass on a smaller request instead. The last
 * Release deletes the wrapper, which then gives up its reference on the inner allocator.
 */
#include "failing_allocator.h"

namespace mivo_test {

CFailingAllocator* CFailingAllocator::Create(FaultPlan* plan) {
  IMemAllocator* inner = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              reinterpret_cast<void**>(&inner))))
    return nullptr;
  return new CFailingAllocator(plan, inner);
}

CFailingAllocator::~CFailingAllocator() { m_inner->Release(); }

STDMETHODIMP CFailingAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CFailingAllocator::AddRef() { return static_cast<ULONG>(++m_refs); }

STDMETHODIMP_(ULONG) CFailingAllocator::Release() {
  const LONG refs = --m_refs;
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

STDMETHODIMP CFailingAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  HRESULT fault = S_OK;
  // A null request goes through without asking the plan, so the copy below can rely on pRequest.
  if (!pRequest || !m_plan->Fails(NeighbourCall::SetProperties, &fault))
    return m_inner->SetProperties(pRequest, pActual);
  if (fault != kGrantLess) return fault;
  // kGrantLess passes on a reduced copy and leaves the caller's struct alone: 4 buffers of 1000
  // bytes become 1 of 500. A size of 1 halves to 0 and is raised to 1.
  ALLOCATOR_PROPERTIES less = *pRequest;
  less.cBuffers = 1;
  less.cbBuffer = pRequest->cbBuffer / 2 > 0 ? pRequest->cbBuffer / 2 : 1;
  return m_inner->SetProperties(&less, pActual);
}

STDMETHODIMP CFailingAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) { return m_inner->GetProperties(pProps); }

STDMETHODIMP CFailingAllocator::Commit() {
  HRESULT fault = S_OK;
  if (m_plan->Fails(NeighbourCall::Commit, &fault)) return fault;
  return m_inner->Commit();
}

STDMETHODIMP CFailingAllocator::Decommit() { return m_inner->Decommit(); }

STDMETHODIMP CFailingAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd,
                                          DWORD flags) {
  HRESULT fault = S_OK;
  if (m_plan->Fails(NeighbourCall::GetBuffer, &fault)) {
    if (ppBuffer) *ppBuffer = nullptr;
    return fault;
  }
  return m_inner->GetBuffer(ppBuffer, pStart, pEnd, flags);
}

STDMETHODIMP CFailingAllocator::ReleaseBuffer(IMediaSample* pBuffer) { return m_inner->ReleaseBuffer(pBuffer); }

}  // namespace mivo_test
