// The base of the buffering filters: a transform whose output pin delivers through a worker's
// queue (CBufferFilterOutputPin), answering IBufferFilter once over its settings lock, its
// buffer count, its copy switch and that pin.
#pragma once
#include <mivo/ibufferfilter.h>

#include "buffering_output_pin.h"
#include "kit.h"

class CBufferingFilter : public CStatisticsTransformFilter, public IBufferFilter {
 public:
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IBufferFilter. Callable from any thread in any state: only the settings lock is taken, and
  // the output pin's queue-pointer lock after it, never the filter lock.
  STDMETHODIMP SetBufferCount(LONG count) override;
  STDMETHODIMP GetBufferCount(LONG* pCount) override;
  STDMETHODIMP GetFreeBufferCount(LONG* pCount) override;
  STDMETHODIMP SetDeliveryPriority(LONG priority) override;
  STDMETHODIMP SetCopyBuffer(LONG copy) override;
  STDMETHODIMP GetCopyBuffer(LONG* pCopy) override;

 protected:
  // bufferCount and copyBuffer: the settings' values at construction. Counts the buffering part.
  CBufferingFilter(const wchar_t* pName, IUnknown* pOuter, REFCLSID clsid, LONG bufferCount, LONG copyBuffer);

  // The pins: a transform input pin and the buffering output pin, with these object names.
  void CreateBufferingPins(const wchar_t* inputObjectName, const wchar_t* outputObjectName, HRESULT* phr);
  CBufferFilterOutputPin* BufferingOutput() const { return static_cast<CBufferFilterOutputPin*>(m_pOutput); }

  // Read under the settings lock by the streaming steps.
  LONG BufferCount();
  LONG CopyBuffer();

  // The settings lock: guards the settings of this class and of the derived filter. Held only
  // to read or write them, never across a wait for a buffer or a call downstream, so a page's
  // calls never wait behind a full pool or a paused renderer. After the receive lock, before the
  // output pin's queue-pointer lock and the queue's own lock.
  CCritSec m_csSettings MIVO_ACQUIRED_AFTER(m_csReceive);
  LONG m_nBufferCount MIVO_GUARDED_BY(m_csSettings);  // fewest output buffers asked for when the output connects
  LONG m_bCopyBuffer MIVO_GUARDED_BY(m_csSettings);   // what the filter does with payloads depends on it
};
