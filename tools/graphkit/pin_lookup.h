// Finding a filter's pins by direction, as a graph is wired one connection at a time.
#pragma once
#include "streams.h"

namespace mivo {

// The first unconnected pin of that direction (the first of any state with includeConnected).
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool includeConnected = false);

}  // namespace mivo
