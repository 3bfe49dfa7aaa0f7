// IBaseFilter for filters with a fixed set of pins: state, clock, graph membership, events.
#pragma once
#include "platform.h"

#include "critsec.h"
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

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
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

  // IAMovieSetup: only filters that hand out setup data register through it.
  STDMETHODIMP Register() override;
  STDMETHODIMP Unregister() override;
  virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  // The pins, numbered from 0; the enumerator and FindPin walk them.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;

  // Bumped whenever the set of pins changes, so enumerators can report it.
  LONG GetPinVersion() const { return m_PinVersion; }
  void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

  bool IsActive() const;
  bool IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }
  REFERENCE_TIME StartTime() const { return m_tStart; }
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }

  // Sends an event to the graph; EC_COMPLETE-style events name this filter when no filter is given.
  HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

 protected:
  FILTER_STATE m_State;        // guarded by m_pLock
  IReferenceClock* m_pClock;   // held reference, or null
  REFERENCE_TIME m_tStart;     // stream time offset given to Run
  CLSID m_clsid;
  CCritSec* m_pLock;
  wchar_t* m_pName;            // name given by JoinFilterGraph
  IFilterGraph* m_pGraph;      // not counted: the graph owns us
  IMediaEventSink* m_pSink;    // not counted, for the same reason
  volatile LONG m_PinVersion;
};
