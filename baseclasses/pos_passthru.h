// IMediaSeeking and IMediaPosition answered by passing every call to the pin upstream of ours.
#pragma once
#include <atomic>

#include "platform.h"
#include "unknown.h"

class CBaseInputPin;

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  // pPin is our input pin; calls go to the output pin it is connected to.
  CPosPassThru(const wchar_t* pName, IUnknown* pOuter, HRESULT* phr, IPin* pPin);

  // While pInput flushes, queries are refused (VFW_E_WRONG_STATE) instead of passed upstream. A
  // downstream renderer asks for the stop position from inside our delivery worker's end of stream;
  // passed on, the call waits for the upstream filter's lock, which the thread flushing us holds
  // while it waits for that worker. Settings (SetPositions, SetRate, ...) always pass.
  void RefuseQueriesWhileFlushing(CBaseInputPin* pInput) { m_pFlushingInput = pInput; }

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
  STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
  STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                 const GUID* pSourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP GetRate(double* pdRate) override;
  STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  // IDispatch: not offered.
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
  STDMETHODIMP GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override;
  STDMETHODIMP Invoke(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override;

  // IMediaPosition
  STDMETHODIMP get_Duration(REFTIME* plength) override;
  STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
  STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
  STDMETHODIMP put_StopTime(REFTIME llTime) override;
  STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
  STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
  STDMETHODIMP put_Rate(double dRate) override;
  STDMETHODIMP get_Rate(double* pdRate) override;
  STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
  STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;

 private:
  HRESULT GetPeerSeeking(IMediaSeeking** ppMS);
  HRESULT GetPeerPosition(IMediaPosition** ppMP);
  bool RefusesQueries() const;

  IPin* m_pPin;                               // not counted: the filter that owns us owns the pin
  CBaseInputPin* m_pFlushingInput = nullptr;  // set once, before the object is handed out
};

// Creates a pass-through aggregated by pOuter; the caller owns the returned non-delegating reference.
// With pFlushGuard, queries are refused while that input pin flushes (RefuseQueriesWhileFlushing).
HRESULT CreatePosPassThru(IUnknown* pOuter, IPin* pPin, IUnknown** ppPassThru, CBaseInputPin* pFlushGuard = nullptr);

// The one seeking pass-through of a pin or a filter, made on the first IMediaSeeking or
// IMediaPosition request. Neighbours ask from their streaming threads while handling our calls (the
// platform's Sample Grabber does on end of stream), so no lock: the first one published wins.
class CSeekingPassThru {
 public:
  CSeekingPassThru() = default;
  CSeekingPassThru(const CSeekingPassThru&) = delete;
  CSeekingPassThru& operator=(const CSeekingPassThru&) = delete;
  ~CSeekingPassThru();

  static bool Answers(REFIID riid) { return riid == IID_IMediaSeeking || riid == IID_IMediaPosition; }
  // riid from the pass-through over pPin, aggregated by pOuter; a failed creation (no pin yet:
  // E_POINTER) is returned with a null *ppv and tried again on the next request.
  HRESULT Query(IUnknown* pOuter, IPin* pPin, CBaseInputPin* pFlushGuard, REFIID riid, void** ppv);

 private:
  std::atomic<IUnknown*> m_pPassThru{nullptr};  // the non-delegating reference, owned
};
