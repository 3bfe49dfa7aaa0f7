// A graph's event queue as the tests drain and await it.
#pragma once
#include <dshow.h>

namespace mivo_test {

// Takes and frees every event waiting now.
void DropGraphEvents(IMediaEvent* events);
// S_OK at EC_COMPLETE; the abort's HRESULT (E_FAIL if it carries none) at EC_ERRORABORT,
// EC_USERABORT or EC_STREAM_ERROR_STOPPED; E_ABORT when timeoutMs passes first.
HRESULT WaitForGraphCompletion(IMediaEvent* events, DWORD timeoutMs);

}  // namespace mivo_test
