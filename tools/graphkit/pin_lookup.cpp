/*
 * Walks a filter's pins in the order it enumerates them and returns the first that fits.
 */
#include "pin_lookup.h"

namespace mivo {

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool includeConnected) {
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return nullptr;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (FAILED(pin->QueryDirection(&d)) || d != dir) continue;
    ComPtr<IPin> peer;
    // Only VFW_E_NOT_CONNECTED counts as free; another failure does not make the pin a candidate.
    const bool free = pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) == VFW_E_NOT_CONNECTED;
    if (free || includeConnected) return pin;
  }
  return nullptr;
}

}  // namespace mivo
