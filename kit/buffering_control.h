// IBufferFilter's six methods over one buffering filter's own settings: the buffer filter and the
// video buffer filter answer them alike, each on its own lock, counts and output pin.
#pragma once
#include "buffering_output_pin.h"

struct BufferingControl {
  CCritSec& settingsLock;       // the filter's settings lock
  LONG& bufferCount;            // guarded by it
  LONG& copyBuffer;             // guarded by it
  CTransformOutputPin* output;  // the filter's CBufferFilterOutputPin, or null before its pins exist

  HRESULT SetBufferCount(LONG count);
  HRESULT GetBufferCount(LONG* pCount);
  HRESULT GetFreeBufferCount(LONG* pCount);
  HRESULT SetDeliveryPriority(LONG priority);
  HRESULT SetCopyBuffer(LONG copy);
  HRESULT GetCopyBuffer(LONG* pCopy);

 private:
  CBufferFilterOutputPin* Buffering() const { return static_cast<CBufferFilterOutputPin*>(output); }
};
