// The time offset filter's settings, through ITimeOffsetFilter.
#pragma once
#include <mivo/filter_settings.h>
#include <mivo/itimeoffsetfilter.h>

namespace mivo {

// Carries the offset between a host's SettingValue and the filter in 100 ns units, unconverted.
// Each accessor queries the filter for ITimeOffsetFilter, makes one call and releases the
// interface, so its reference is not kept; if the query fails, that HRESULT is returned and no
// offset is read or written.
inline HRESULT GetTimeOffsetSetting(IUnknown* filter, SettingValue* value) {
  ITimeOffsetFilter* control = nullptr;
  HRESULT hr = filter->QueryInterface(IID_ITimeOffsetFilter, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  REFERENCE_TIME offset = 0;
  hr = control->GetTimeOffset(&offset);
  control->Release();
  value->integer = offset;
  return hr;
}

inline HRESULT SetTimeOffsetSetting(IUnknown* filter, const SettingValue& value) {
  ITimeOffsetFilter* control = nullptr;
  HRESULT hr = filter->QueryInterface(IID_ITimeOffsetFilter, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  hr = control->SetTimeOffset(value.integer);
  control->Release();
  return hr;
}

inline const FilterSetting kTimeOffsetSettings[] = {
    {"offset", SettingType::Time, "ITimeOffsetFilter::SetTimeOffset", "100 ns", "0",
     "added to the start and stop time of every sample; any value, negative ones included", GetTimeOffsetSetting,
     SetTimeOffsetSetting},
};

// The trailing 1 is the table's row count and must be raised with each row added.
inline const FilterDescription kTimeOffsetDescription = {"TimeOffset", L"Mivo TimeOffset", &CLSID_MivoTimeOffset,
                                                         kTimeOffsetSettings, 1};

}  // namespace mivo
