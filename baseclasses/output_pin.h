// Output pin on IMemInputPin transport: allocator choice, buffers, delivery.
#pragma once
#include "base_pin.h"

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const wchar_t* pName);
  ~CBaseOutputPin() override;

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

  // Proposes the downstream pin's allocator first, then the platform's memory allocator.
  virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
  virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
  // Sets the allocator's properties from the downstream request.
  virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) = 0;

  virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                    DWORD dwFlags);
  virtual HRESULT Deliver(IMediaSample* pSample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  // Commit on activation, decommit on deactivation: a decommit releases every GetBuffer wait.
  HRESULT Active() override;
  HRESULT Inactive() override;
  // Releases a streaming thread waiting for a buffer, without tearing anything down.
  virtual void ReleaseBufferWaits();

  // An output pin receives no stream calls.
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

  IMemAllocator* PeekAllocator() const { return m_pAllocator; }
  IMemInputPin* PeekInputPin() const { return m_pInputPin; }

 protected:
  IMemAllocator* m_pAllocator;  // held
  IMemInputPin* m_pInputPin;    // the downstream pin's transport, held
};
