// IPin: connection, media-type negotiation, new segments, quality sink.
#pragma once
#include "platform.h"

#include <atomic>

#include "base_filter.h"
#include "critsec.h"
#include "media_type.h"
#include "unknown.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl, public CMediaTypeList {
 public:
  // pLock is the filter lock; the pin shares its owner's reference count.
  CBasePin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const wchar_t* pName,
           PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  // IPin
  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pPin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
  STDMETHODIMP QueryId(LPWSTR* Id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override = 0;
  STDMETHODIMP EndFlush() override = 0;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // IQualityControl
  STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override;
  STDMETHODIMP SetSink(IQualityControl* piqc) override;

  // Negotiation steps a derived pin overrides.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  // What every connection, QueryAccept and attached type is checked with: CheckMediaType, after
  // any rule the kind of pin itself sets (an input pin refuses byte streams).
  virtual HRESULT CheckConnectionType(const CMediaType* pmt) { return CheckMediaType(pmt); }
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT CheckConnect(IPin* pPin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // Types offered in enumeration, from position 0; VFW_S_NO_MORE_ITEMS past the last.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  LONG GetMediaTypeVersion() override { return m_TypeVersion; }
  void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

  // Streaming state, called by the filter under its lock.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  bool IsConnected() const { return m_Connected != nullptr; }
  // The peer, unreferenced: for the pin's own filter, whose connections change only while stopped.
  IPin* GetConnected() const { return m_Connected; }
  bool IsStopped() const { return m_pFilter->IsStopped(); }
  // The connection type by reference: for the thread that may change it (the streaming thread, or
  // a connection under the filter lock). Any other thread takes a copy with CopyConnectionType.
  const CMediaType& CurrentMediaType() const { return m_mt; }
  HRESULT CopyConnectionType(CMediaType* pmt);
  const wchar_t* PinName() const { return m_pName; }
  PIN_DIRECTION Direction() const { return m_dir; }
  CBaseFilter* Filter() const { return m_pFilter; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
  HRESULT DisconnectInternal();
  // Sets or clears the peer and type under m_csConnection.
  void SetConnected(IPin* pPeer);
  void ClearConnection();

  wchar_t* m_pName;
  PIN_DIRECTION m_dir;
  // The filter lock: connection and state changes. A neighbour's call into this pin never takes
  // it, since Stop, Pause and a flush hold it while they wait for our streaming threads.
  CCritSec* m_pLock;
  CBaseFilter* m_pFilter;
  // Innermost lock: guards the writes of m_Connected and m_mt and the reads that neighbours make
  // (ConnectedTo, ConnectionMediaType). Held only to copy a pointer or a type, never across a call.
  CCritSec m_csConnection;
  IPin* m_Connected;                                // held reference while connected
  CMediaType m_mt MIVO_GUARDED_BY(m_csConnection);  // the connection's type
  std::atomic<IQualityControl*> m_pQSink;           // not counted
  REFERENCE_TIME m_tStart;                          // from the last NewSegment
  REFERENCE_TIME m_tStop;
  double m_dRate;
  std::atomic<bool> m_bRunTimeError;  // set on the streaming thread, cleared by a flush or a stop
  bool m_bCanReconnectWhenActive;
  bool m_bTryMyTypesFirst;
  volatile LONG m_TypeVersion;
};
