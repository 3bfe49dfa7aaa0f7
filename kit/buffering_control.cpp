#include "buffering_control.h"

HRESULT BufferingControl::SetBufferCount(LONG count) {
  CAutoLock lock(&settingsLock);
  if (!output) return E_FAIL;
  // The count sizes the pool when the output connects; a connected pool keeps its size.
  if (output->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  bufferCount = count;
  return S_OK;
}

HRESULT BufferingControl::GetBufferCount(LONG* pCount) {
  CAutoLock lock(&settingsLock);
  if (!pCount) return E_UNEXPECTED;
  *pCount = bufferCount;
  return S_OK;
}

// The output pin creates and destroys its queue under the filter lock, which a control call must
// not take (a stop holds it while it waits for the receive lock, and Receive holds the settings
// lock). The pin instead guards the queue pointer with a lock of its own, taken by these calls
// and by the pin's deactivation just to take the pointer away: the queue is destroyed only after
// that, so a call here never touches a destroyed queue and never waits on the filter lock.
HRESULT BufferingControl::GetFreeBufferCount(LONG* pCount) {
  CAutoLock lock(&settingsLock);
  if (!pCount) return E_UNEXPECTED;
  LONG queued = 0;
  *pCount = (output && Buffering()->GetQueuedCount(&queued)) ? bufferCount - queued : 0;
  return S_OK;
}

HRESULT BufferingControl::SetDeliveryPriority(LONG priority) {
  CAutoLock lock(&settingsLock);
  if (!output) return E_UNEXPECTED;
  // Win32 priorities, native on Windows and under Wine, go to the worker unchanged.
  return Buffering()->SetWorkerPriority(static_cast<int>(priority));
}

HRESULT BufferingControl::SetCopyBuffer(LONG copy) {
  CAutoLock lock(&settingsLock);
  copyBuffer = copy;
  return S_OK;
}

HRESULT BufferingControl::GetCopyBuffer(LONG* pCopy) {
  CAutoLock lock(&settingsLock);
  if (!pCopy) return E_UNEXPECTED;
  *pCopy = copyBuffer;
  return S_OK;
}
