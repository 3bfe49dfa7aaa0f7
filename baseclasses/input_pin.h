// IMemInputPin: allocator negotiation and the checks every received sample goes through.
#pragma once
#include <atomic>

#include "base_pin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const wchar_t* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const wchar_t* pName);
  ~CBaseInputPin() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  // Refuses while stopped or flushing and checks an attached type; derived pins process after it.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
  STDMETHODIMP ReceiveCanBlock() override;

  // IPin
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override;

  // The pin takes pushed samples only: a connection from a pin that offers IAsyncReader (the File
  // Source's, which waits to be pulled) is refused with VFW_E_NO_TRANSPORT, and a MEDIATYPE_Stream
  // type (a byte stream, which a parser must take) with VFW_E_TYPE_NOT_ACCEPTED, whatever the
  // derived pin's CheckMediaType says; the graph manager then puts the parser in between.
  HRESULT CheckConnectionType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  HRESULT Inactive() override;
  HRESULT CheckConnect(IPin* pPin) override;

  // S_OK when a sample may be processed now; the refusal code otherwise.
  virtual HRESULT CheckStreaming();
  bool IsFlushing() const { return m_bFlushing; }
  bool IsReadOnly() {
    CAutoLock lock(&m_csAllocator);
    return m_bReadOnly;
  }
  // Unreferenced: for the filter itself, on threads that run while the allocator cannot change.
  IMemAllocator* PeekAllocator() {
    CAutoLock lock(&m_csAllocator);
    return m_pAllocator;
  }
  // The allocator upstream announced with NotifyAllocator (null when it never did: the platform's
  // Sample Grabber delivers from buffers we know nothing of) and whether it called them read-only;
  // one lock for both, since the in-place filter asks per sample.
  struct AnnouncedAllocator {
    IMemAllocator* allocator;  // unreferenced
    bool readOnly;
  };
  AnnouncedAllocator Announced() {
    CAutoLock lock(&m_csAllocator);
    return {m_bAllocatorNotified ? m_pAllocator : nullptr, m_bReadOnly};
  }
  // The shape of the buffers upstream delivers in: the announced allocator's properties, or,
  // without one, what the connection type tells (a fixed sample size, a picture, a second of
  // audio, else 64 KiB), one buffer aligned to 1. Fails only while unconnected.
  HRESULT UpstreamBufferProperties(ALLOCATOR_PROPERTIES* pProps);
  // Properties of the sample being received: valid inside Receive.
  AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

 protected:
  // Innermost lock: the allocator, which upstream sets and asks for while it connects, perhaps
  // from inside our own calls to it. Held for a pointer swap or the allocator's creation.
  CCritSec m_csAllocator;
  IMemAllocator* m_pAllocator MIVO_GUARDED_BY(m_csAllocator);  // the allocator upstream uses, held
  bool m_bReadOnly MIVO_GUARDED_BY(m_csAllocator);
  bool m_bAllocatorNotified MIVO_GUARDED_BY(m_csAllocator);  // m_pAllocator came from NotifyAllocator
  std::atomic<bool> m_bFlushing;                             // set by BeginFlush, cleared by EndFlush
  AM_SAMPLE2_PROPERTIES m_SampleProps;                       // the streaming thread's, under the filter's receive lock
};
