/*
 * Implements the filter side of a DirectShow graph: interface lookup, state, reference clock, pin
 * enumeration, graph membership and event forwarding. JoinFilterGraph stores the graph, its event
 * sink and the filter's name together, and QueryFilterInfo and NotifyEvent read them later. Those
 * fields and the clock are accessed under m_csInfo, while calls that may run foreign code, such as
 * Notify, are made after it is released.
 */
#include "base_filter.h"

#include <cwchar>

#include "com_ptr.h"
#include "enumerators.h"

CBaseFilter::CBaseFilter(const wchar_t* pName, IUnknown* pOuter, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pOuter),
      m_State(State_Stopped),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(pLock),
      m_pClock(nullptr),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1) {}

CBaseFilter::~CBaseFilter() {
  delete[] m_pName;
  if (m_pClock) m_pClock->Release();
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = m_clsid;
  return S_OK;
}

// The timeout is ignored: the current state is returned at once, with no waiting for a transition.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* pState) {
  if (!pState) return E_POINTER;
  *pState = m_State;
  return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  ComPtr<IReferenceClock> clock(pClock);
  // Released after the info lock: the last release of a clock is a call to a neighbour.
  ComPtr<IReferenceClock> old;
  {
    CAutoLock lock(&m_csInfo);
    // The member's reference moves into old and the new clock's into the member, so the filter
    // keeps one reference, which the destructor releases.
    old = ComPtr<IReferenceClock>::Adopt(m_pClock);
    m_pClock = clock.Detach();
  }
  return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(&m_csInfo);
  *pClock = m_pClock;
  // Taken under the lock, so SetSyncSource on another thread cannot drop the clock before the
  // caller has its own reference.
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumPins(this, static_cast<IBaseFilter*>(this), nullptr);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  CAutoLock lock(&m_csInfo);
  if (m_pName) {
    wcsncpy(pInfo->achName, m_pName, MAX_FILTER_NAME - 1);
    // wcsncpy leaves no terminator when the name fills the space, so a long name is cut here.
    pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
  } else {
    pInfo->achName[0] = L'\0';
  }
  pInfo->pGraph = m_pGraph;
  // The caller receives its own reference and must release it, though the filter itself holds
  // none.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  // Held without a reference: the graph holds us, and the sink lives as long as the graph.
  ComPtr<IMediaEventSink> found;
  // A graph without an event sink is still joined. A null graph, passed on leaving, clears the
  // graph and the sink.
  if (pGraph && FAILED(pGraph->QueryInterface(IID_IMediaEventSink, found.ReleaseAndGetVoidAddress()))) found.Reset();
  IMediaEventSink* sink = found.Get();
  wchar_t* name = nullptr;
  if (pName) {
    size_t n = wcslen(pName) + 1;
    name = new (std::nothrow) wchar_t[n];
    if (name) wmemcpy(name, pName, n);
  }
  wchar_t* old;
  {
    CAutoLock lock(&m_csInfo);
    m_pGraph = pGraph;
    m_pSink = sink;
    old = m_pName;
    m_pName = name;
  }
  delete[] old;
  // When the name cannot be allocated the join has still taken effect, just without a name.
  return (pName && !name) ? E_OUTOFMEMORY : S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  IMediaEventSink* sink;
  {
    CAutoLock lock(&m_csInfo);
    sink = m_pSink;
  }
  if (!sink) return E_NOTIMPL;
  // These two events carry the sending filter as their second parameter; a caller that passes 0
  // gets this filter filled in.
  if (EventParam2 == 0 && (EventCode == EC_COMPLETE || EventCode == EC_ERRORABORT)) {
    EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  }
  return sink->Notify(EventCode, EventParam1, EventParam2);
}

