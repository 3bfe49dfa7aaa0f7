// The video buffer filter's settings, through IBufferFilter (the same accessors as the buffer
// filter's, since both filters answer that interface).
#pragma once
#include <buffer_filter_settings.h>

namespace mivo {

// Lists the settings a host can reach by name, each row pairing its documentation with accessors
// that take the filter's IUnknown. Values travel in SettingValue's integer member, since no row
// has type Double. The default texts are documentation: changing one here leaves the filter's
// starting value as it was.
inline const FilterSetting kVideoBufferFilterSettings[] = {
    {"buffers", SettingType::Integer, "IBufferFilter::SetBufferCount", "buffers", "2",
     "fewest output buffers, at least as many as upstream has, each holding a whole 320x240 frame; "
     "set only while the output is unconnected",
     GetBufferCountSetting, SetBufferCountSetting},
    {"copy", SettingType::Switch, "IBufferFilter::SetCopyBuffer", "", "1",
     "0 drops every sample, media or not; any other value lets the stream through", GetCopyBufferSetting,
     SetCopyBufferSetting},
    {"priority", SettingType::Priority, "IBufferFilter::SetDeliveryPriority", "Win32 thread priority", "0",
     "priority of the delivery worker, -15 to 15; only while paused or running, and not kept for the next "
     "run",
     GetDeliveryPrioritySetting, SetDeliveryPrioritySetting},
    {"free", SettingType::Integer, "IBufferFilter::GetFreeBufferCount", "buffers", "0",
     "read-only: the buffer count minus the entries waiting in the delivery queue; 0 while stopped",
     GetFreeBufferCountSetting, nullptr},
};

// The 4 must equal the number of rows above; a larger count would let a reader run past the array.
inline const FilterDescription kVideoBufferFilterDescription = {
    "VideoBufferFilter", L"Mivo VideoBufferFilter", &CLSID_MivoVideoBufferFilter, kVideoBufferFilterSettings, 4};

}  // namespace mivo
