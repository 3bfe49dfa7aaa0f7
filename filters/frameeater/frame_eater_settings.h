// The video frame eater's settings, through IVideoFrameEater.
#pragma once
#include <mivo/filter_settings.h>
#include <mivo/ivideoframeeater.h>

namespace mivo {

// On success the caller owns a reference and must release it; each accessor below does so right
// after its one call.
inline HRESULT QueryVideoFrameEater(IUnknown* filter, IVideoFrameEater** control) {
  return filter->QueryInterface(IID_IVideoFrameEater, reinterpret_cast<void**>(control));
}

// A failed query returns before value is touched. After that the rate is stored even if the call
// fails, and it is 0 if the call wrote nothing.
inline HRESULT GetFrameEaterRateSetting(IUnknown* filter, SettingValue* value) {
  IVideoFrameEater* control = nullptr;
  HRESULT hr = QueryVideoFrameEater(filter, &control);
  if (FAILED(hr)) return hr;
  double rate = 0.0;
  hr = control->GetFrameRate(&rate);
  control->Release();
  value->real = rate;
  return hr;
}

// Takes the number from value.real, the member the rate getter fills, and leaves any range check
// to the filter.
inline HRESULT SetFrameEaterRateSetting(IUnknown* filter, const SettingValue& value) {
  IVideoFrameEater* control = nullptr;
  HRESULT hr = QueryVideoFrameEater(filter, &control);
  if (FAILED(hr)) return hr;
  hr = control->SetFrameRate(value.real);
  control->Release();
  return hr;
}

// A switch travels in value.integer, not in value.real. The BOOL is stored as it comes, without
// being reduced to 0 or 1.
inline HRESULT GetFrameEaterCompensateSetting(IUnknown* filter, SettingValue* value) {
  IVideoFrameEater* control = nullptr;
  HRESULT hr = QueryVideoFrameEater(filter, &control);
  if (FAILED(hr)) return hr;
  BOOL on = FALSE;
  hr = control->GetCompensate(&on);
  control->Release();
  value->integer = on;
  return hr;
}

// The integer is cast to BOOL unchanged, so any non-zero value that fits reaches the filter as it
// is.
inline HRESULT SetFrameEaterCompensateSetting(IUnknown* filter, const SettingValue& value) {
  IVideoFrameEater* control = nullptr;
  HRESULT hr = QueryVideoFrameEater(filter, &control);
  if (FAILED(hr)) return hr;
  hr = control->SetCompensate(static_cast<BOOL>(value.integer));
  control->Release();
  return hr;
}

// The type in each row must agree with its accessors: Double goes with value.real, Switch with
// value.integer.
inline const FilterSetting kFrameEaterSettings[] = {
    {"rate", SettingType::Double, "IVideoFrameEater::SetFrameRate", "frames per second", "29.97",
     "target output rate; frames are dropped or repeated to follow it. A rate that is not positive and "
     "finite, "
     "or above 10000000, passes every frame through once",
     GetFrameEaterRateSetting, SetFrameEaterRateSetting},
    {"compensate", SettingType::Switch, "IVideoFrameEater::SetCompensate", "", "1",
     "non-zero: drop and repeat frames to follow the rate; 0: every frame passes once with its own times",
     GetFrameEaterCompensateSetting, SetFrameEaterCompensateSetting},
};

// The final 2 is the number of rows above and has to follow any change to them.
inline const FilterDescription kFrameEaterDescription = {"VideoFrameEater", L"Mivo VideoFrameEater",
                                                         &CLSID_MivoVideoFrameEater, kFrameEaterSettings, 2};

}  // namespace mivo
