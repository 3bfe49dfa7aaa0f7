// IBaseFilter for filters with a fixed set of pins: state, clock, graph membership, events.
#pragma once
#include "platform.h"

#include <atomic>

#include "critsec.h"
#include "enumerators.h"
#include "unknown.h"

class CBasePin;

// Registration record of a filter: the platform's pin records, with the filter's own header.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;
struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup, public CPinList {
 public:
  // pLock is the filter lock, owned by the derived filter; it guards state and pin activation.
  CBaseFilter(const wchar_t* pName, IUnknown* pOuter, CCritSec* pLock, REFCLSID clsid);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPersist
  STDMETHODIMP GetClassID(CLSID* pClsID) override;

  // IMediaFilter
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;
  STDMETHODIMP Run(REFERENCE_TIME tStart) override;
  STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
  STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
  STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
  STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

  // IAMovieSetup: only filters that hand out setup data register through it (register.cpp).
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;
  virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  // The pins, numbered from 0; the enumerator and FindPin walk them. What walks them lives in
  // filter_pins.cpp, which alone knows the pin class.
  int GetPinCount() override = 0;
  virtual CBasePin* GetPin(int n) = 0;
  IPin* GetPinInterface(int n) override;

  // Bumped whenever the set of pins changes, so enumerators can report it.
  LONG GetPinVersion() const override { return m_PinVersion; }
  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

  bool IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }
  // Unreferenced; the graph changes only while the filter joins or leaves it.
  IFilterGraph* GetFilterGraph() {
    CAutoLock lock(&m_csInfo);
    return m_pGraph;
  }

  // Sends an event to the graph; EC_COMPLETE-style events name this filter when no filter is given.
  HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

 protected:
  // Changed under m_pLock; read without it by the streaming threads, which check it per sample.
  std::atomic<FILTER_STATE> m_State;
  REFERENCE_TIME m_tStart;  // stream time offset given to Run, under m_pLock
  CLSID m_clsid;
  // The filter lock: state changes, connections, pin activation, flushes. Held while Stop,
  // Pause and a flush wait for the streaming threads, so nothing that a neighbour, a page or a
  // streaming thread may call takes it; only the application's calls that change state do.
  CCritSec* m_pLock;
  // Innermost lock: the clock, the graph, its event sink and the name, which the graph manager
  // sets and neighbours and the streaming threads read. Held for pointer copies only.
  CCritSec m_csInfo;
  IReferenceClock* m_pClock MIVO_GUARDED_BY(m_csInfo);  // held reference, or null
  wchar_t* m_pName MIVO_GUARDED_BY(m_csInfo);           // name given by JoinFilterGraph
  IFilterGraph* m_pGraph MIVO_GUARDED_BY(m_csInfo);     // not counted: the graph owns us
  IMediaEventSink* m_pSink MIVO_GUARDED_BY(m_csInfo);   // not counted, for the same reason
  volatile LONG m_PinVersion;
};
