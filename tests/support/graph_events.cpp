/*
 * Empties a graph's event queue without waiting, or reads it until the graph completes or aborts,
 * freeing each event's parameters.
 */
#include "graph_events.h"

namespace mivo_test {

void DropGraphEvents(IMediaEvent* events) {
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) events->FreeEventParams(code, p1, p2);
}

HRESULT WaitForGraphCompletion(IMediaEvent* events, DWORD timeoutMs) {
  const DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(deadline - now) <= 0) return E_ABORT;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // Each wait gets only the time left, so unrelated events cannot stretch the bound; a failed
    // wait returns to the deadline check.
    if (events->GetEvent(&code, &p1, &p2, deadline - now) != S_OK) continue;
    events->FreeEventParams(code, p1, p2);
    if (code == EC_COMPLETE) return S_OK;
    if (code == EC_ERRORABORT || code == EC_USERABORT || code == EC_STREAM_ERROR_STOPPED)
      return FAILED(static_cast<HRESULT>(p1)) ? static_cast<HRESULT>(p1) : E_FAIL;
  }
}

}  // namespace mivo_test
