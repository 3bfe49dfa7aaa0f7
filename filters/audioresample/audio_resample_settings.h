// The audio resample filter's settings, through IAudioResample.
#pragma once
#include <mivo/filter_settings.h>
#include <mivo/iaudioresample.h>

namespace mivo {

namespace audio_resample_detail {

// The enumerators index the fields arrays below and follow the argument order of GetInputFormat
// and GetOutputFormat, so reordering them would make a setting read or write the wrong field.
enum Field { Rate, Channels, Bits };

// On success the caller owns one reference and has to release it; on failure there is nothing to
// release, which is why the callers return at once.
inline HRESULT WithControl(IUnknown* filter, IAudioResample** control) {
  *control = nullptr;
  return filter->QueryInterface(IID_IAudioResample, reinterpret_cast<void**>(control));
}

// Input chooses between the two getters and F picks the field, both fixed at compile time. With an
// output of (32000, 1, 16), the instance for false and Bits stores 16.
template <bool Input, Field F>
HRESULT GetFormatField(IUnknown* filter, SettingValue* value) {
  IAudioResample* control = nullptr;
  HRESULT hr = WithControl(filter, &control);
  if (FAILED(hr)) return hr;
  int fields[3] = {};
  hr = Input ? control->GetInputFormat(&fields[0], &fields[1], &fields[2])
             : control->GetOutputFormat(&fields[0], &fields[1], &fields[2]);
  // The three numbers are local copies by now, so the reference can go before the result is looked
  // at, and one Release covers success and failure.
  control->Release();
  // Written even when the getter failed; the array starts as zeros, so the value is then 0 unless
  // the getter stored something.
  value->integer = fields[F];
  return hr;
}

// One field of the output format; the other two stay as they are.
template <Field F>
HRESULT SetOutputField(IUnknown* filter, const SettingValue& value) {
  IAudioResample* control = nullptr;
  HRESULT hr = WithControl(filter, &control);
  if (FAILED(hr)) return hr;
  int fields[3] = {};
  hr = control->GetOutputFormat(&fields[0], &fields[1], &fields[2]);
  // The write is skipped after a failed read, as the other two fields could still be zeros; both
  // paths then go on to the Release.
  if (SUCCEEDED(hr)) {
    fields[F] = static_cast<int>(value.integer);
    hr = control->SetOutputFormat(fields[0], fields[1], fields[2]);
  }
  control->Release();
  return hr;
}

// True reads the compensate switch, false the resample switch; SetSwitch uses the same convention.
template <bool Compensate>
HRESULT GetSwitch(IUnknown* filter, SettingValue* value) {
  IAudioResample* control = nullptr;
  HRESULT hr = WithControl(filter, &control);
  if (FAILED(hr)) return hr;
  // Starts as FALSE so that a getter failing without a write yields 0.
  BOOL on = FALSE;
  hr = Compensate ? control->GetCompensate(&on) : control->GetResample(&on);
  control->Release();
  value->integer = on;
  return hr;
}

template <bool Compensate>
HRESULT SetSwitch(IUnknown* filter, const SettingValue& value) {
  IAudioResample* control = nullptr;
  HRESULT hr = WithControl(filter, &control);
  if (FAILED(hr)) return hr;
  // The number is passed on as given, not reduced to TRUE or FALSE first.
  const BOOL on = static_cast<BOOL>(value.integer);
  hr = Compensate ? control->SetCompensate(on) : control->SetResample(on);
  control->Release();
  return hr;
}

}  // namespace audio_resample_detail

// In the format rows the first template argument selects the output format when false and the
// input format when true; in the switch rows true means compensate and false resample. A null last
// member marks a row that can only be read. The rate, channels and bits rows each rewrite the
// whole output format with one field changed.
inline const FilterSetting kAudioResampleSettings[] = {
    {"rate", SettingType::Integer, "IAudioResample::SetOutputFormat", "Hz", "32000",
     "output sample rate; restarts the stream at its next sample",
     audio_resample_detail::GetFormatField<false, audio_resample_detail::Rate>,
     audio_resample_detail::SetOutputField<audio_resample_detail::Rate>},
    {"channels", SettingType::Integer, "IAudioResample::SetOutputFormat", "channels", "1",
     "output channels (1, 2; from stereo up to 8 as left, centre, right, then silence)",
     audio_resample_detail::GetFormatField<false, audio_resample_detail::Channels>,
     audio_resample_detail::SetOutputField<audio_resample_detail::Channels>},
    {"bits", SettingType::Integer, "IAudioResample::SetOutputFormat", "bits", "16",
     "output bits per sample; the conversion handles 16 only, other widths drop the stream",
     audio_resample_detail::GetFormatField<false, audio_resample_detail::Bits>,
     audio_resample_detail::SetOutputField<audio_resample_detail::Bits>},
    {"compensate", SettingType::Switch, "IAudioResample::SetCompensate", "", "0",
     "correct drift against the input's time stamps; the first output after a restart is stamped 0",
     audio_resample_detail::GetSwitch<true>, audio_resample_detail::SetSwitch<true>},
    {"resample", SettingType::Switch, "IAudioResample::SetResample", "", "1",
     "convert; 0 copies the input bytes unchanged", audio_resample_detail::GetSwitch<false>,
     audio_resample_detail::SetSwitch<false>},
    {"inrate", SettingType::Integer, "IAudioResample::GetInputFormat", "Hz", "0",
     "input sample rate as last proposed or set",
     audio_resample_detail::GetFormatField<true, audio_resample_detail::Rate>, nullptr},
    {"inchannels", SettingType::Integer, "IAudioResample::GetInputFormat", "channels", "0",
     "input channels as last proposed or set",
     audio_resample_detail::GetFormatField<true, audio_resample_detail::Channels>, nullptr},
    {"inbits", SettingType::Integer, "IAudioResample::GetInputFormat", "bits", "0",
     "input bits per sample as last proposed or set",
     audio_resample_detail::GetFormatField<true, audio_resample_detail::Bits>, nullptr},
};

// The row count comes from the array's size, so a new row is counted without further change; the
// table above gives 8.
inline const FilterDescription kAudioResampleDescription = {
    "AudioResample", L"Mivo AudioResample", &CLSID_MivoAudioResample, kAudioResampleSettings,
    sizeof kAudioResampleSettings / sizeof kAudioResampleSettings[0]};

}  // namespace mivo
