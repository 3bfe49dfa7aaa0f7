// "Mivo AudioResample" as hosts, the module, mivograph and the tests know it: its names, class, page,
// settings through IAudioResample and IAudioResampleDrift, the medium the tests drive it with and how it delivers.
#pragma once
#include <filter_record.h>
#include <mivo/imivostatistics.h>
#include <mivo/iaudioresample.h>
#include <mivo/iaudioresampledrift.h>

namespace mivo {

// Each default is written once, as text, and the settings table below takes it from .text, so a
// change here reaches the table too. Together the first three describe 32000 Hz mono in 16 bits,
// which is 64000 bytes a second.
inline constexpr SettingDefault<int> DEFAULT_OUTPUT_RATE = DefaultOf<int>("32000");
inline constexpr SettingDefault<int> DEFAULT_OUTPUT_CHANNELS = DefaultOf<int>("1");
inline constexpr SettingDefault<int> DEFAULT_OUTPUT_BITS = DefaultOf<int>("16");
inline constexpr SettingDefault<BOOL> DEFAULT_AUDIO_COMPENSATE = DefaultOf<BOOL>("0");
inline constexpr SettingDefault<BOOL> DEFAULT_RESAMPLE = DefaultOf<BOOL>("1");
inline constexpr SettingDefault<BOOL> DEFAULT_SMOOTH_DRIFT = DefaultOf<BOOL>("0");

namespace audio_resample_detail {

// A format is (rate, channels, bits), read and written whole; a setting is one of its fields.
enum Field { Rate, Channels, Bits };

// Narrows the three-value getter to the single value a setting needs. F is used as an array index,
// so the order of Field must match the argument order of GetInputFormat and GetOutputFormat: with
// Channels, an input of 48000, 6, 16 yields fields[1], which is 6.
template <Field F>
HRESULT GetInputField(IAudioResample* control, int* value) {
  int fields[3] = {};
  HRESULT hr = control->GetInputFormat(&fields[0], &fields[1], &fields[2]);
  *value = fields[F];
  // The value is written even when the call failed; it is then 0 unless the call had already
  // filled that field, so callers have to look at the result first.
  return hr;
}

// The same narrowing for the output format, and the reading side of SetOutputField.
template <Field F>
HRESULT GetOutputField(IAudioResample* control, int* value) {
  int fields[3] = {};
  HRESULT hr = control->GetOutputFormat(&fields[0], &fields[1], &fields[2]);
  *value = fields[F];
  return hr;
}

// The other two fields stay as they are.
template <Field F>
HRESULT SetOutputField(IAudioResample* control, int value) {
  // Reads the whole format, replaces one field and writes it back: setting Channels to 2 on 32000,
  // 1, 16 calls SetOutputFormat with 32000, 2, 16.
  int fields[3] = {};
  HRESULT hr = control->GetOutputFormat(&fields[0], &fields[1], &fields[2]);
  // Without the present format the other two fields would be written as 0, so a failed read ends
  // here and changes nothing.
  if (FAILED(hr)) return hr;
  fields[F] = value;
  return control->SetOutputFormat(fields[0], fields[1], fields[2]);
}

}  // namespace audio_resample_detail

// These go into the last member of the compensate and smooth rows; the other rows leave it out.
// Compensate begins with its default, smooth with the opposite of its own.
inline constexpr SettingValue kAudioResampleStressCompensate[] = {{0}, {1}};
inline constexpr SettingValue kAudioResampleStressSmooth[] = {{1}, {0}};

using AudioResampleControl = ControlInterface<IAudioResample, IID_IAudioResample>;
using AudioResampleDriftControl = ControlInterface<IAudioResampleDrift, IID_IAudioResampleDrift>;

// The rate, channels and bits rows share SetOutputFormat, so setting several of them makes one
// call each: from 32000, 1, 16, a rate of 48000 and then 2 channels pass through 48000, 1, 16 to
// 48000, 2, 16. Switches bind their interface methods directly, as those already take a single
// value. The three input rows have nullptr for a setter and are read-only here, although the
// interface has SetInputFormat. Where rows share a method, the first one alone carries its
// signature text.
inline constexpr FilterSetting kAudioResampleSettings[] = {
    {"rate", SettingType::Integer, "IAudioResample::SetOutputFormat", "Hz", DEFAULT_OUTPUT_RATE.text,
     "output sample rate; restarts the stream at its next sample",
     AudioResampleControl::Get<audio_resample_detail::GetOutputField<audio_resample_detail::Rate>>,
     AudioResampleControl::Set<audio_resample_detail::SetOutputField<audio_resample_detail::Rate>>,
     {"`SetOutputFormat(int, int, int)` / `GetOutputFormat(int*, int*, int*)`", "Hz, channels, bits"}},
    {"channels", SettingType::Integer, "IAudioResample::SetOutputFormat", "channels", DEFAULT_OUTPUT_CHANNELS.text,
     "output channels (1, 2; from stereo up to 8 as left, centre, right, then silence)",
     AudioResampleControl::Get<audio_resample_detail::GetOutputField<audio_resample_detail::Channels>>,
     AudioResampleControl::Set<audio_resample_detail::SetOutputField<audio_resample_detail::Channels>>},
    {"bits", SettingType::Integer, "IAudioResample::SetOutputFormat", "bits", DEFAULT_OUTPUT_BITS.text,
     "output bits per sample; the conversion handles 16 only, other widths drop the stream",
     AudioResampleControl::Get<audio_resample_detail::GetOutputField<audio_resample_detail::Bits>>,
     AudioResampleControl::Set<audio_resample_detail::SetOutputField<audio_resample_detail::Bits>>},
    {"compensate", SettingType::Switch, "IAudioResample::SetCompensate", "", DEFAULT_AUDIO_COMPENSATE.text,
     "correct drift against the input's time stamps; the first output after a restart is stamped 0",
     AudioResampleControl::Get<&IAudioResample::GetCompensate>,
     AudioResampleControl::Set<&IAudioResample::SetCompensate>,
     {"`SetCompensate(BOOL)` / `GetCompensate(BOOL*)`", "switch"},
     kAudioResampleStressCompensate},
    {"resample", SettingType::Switch, "IAudioResample::SetResample", "", DEFAULT_RESAMPLE.text,
     "convert; 0 copies the input bytes unchanged", AudioResampleControl::Get<&IAudioResample::GetResample>,
     AudioResampleControl::Set<&IAudioResample::SetResample>,
     {"`SetResample(BOOL)` / `GetResample(BOOL*)`", "switch; 0 copies the bytes"}},
    {"smooth", SettingType::Switch, "IAudioResampleDrift::SetSmoothDrift", "", DEFAULT_SMOOTH_DRIFT.text,
     "with compensate: correct only the drift estimated from the input clock's rate against its stamps, not their "
     "jitter",
     AudioResampleDriftControl::Get<&IAudioResampleDrift::GetSmoothDrift>,
     AudioResampleDriftControl::Set<&IAudioResampleDrift::SetSmoothDrift>,
     {"`SetSmoothDrift(BOOL)` / `GetSmoothDrift(BOOL*)` (`IAudioResampleDrift`)", "switch; nothing without compensate"},
     kAudioResampleStressSmooth},
    {"inrate", SettingType::Integer, "IAudioResample::GetInputFormat", "Hz", "0",
     "input sample rate as last proposed or set",
     AudioResampleControl::Get<audio_resample_detail::GetInputField<audio_resample_detail::Rate>>, nullptr,
     {"`GetInputFormat(int*, int*, int*)` (`SetInputFormat` overrides)", "", "0 until a type is proposed"}},
    {"inchannels", SettingType::Integer, "IAudioResample::GetInputFormat", "channels", "0",
     "input channels as last proposed or set",
     AudioResampleControl::Get<audio_resample_detail::GetInputField<audio_resample_detail::Channels>>, nullptr},
    {"inbits", SettingType::Integer, "IAudioResample::GetInputFormat", "bits", "0",
     "input bits per sample as last proposed or set",
     AudioResampleControl::Get<audio_resample_detail::GetInputField<audio_resample_detail::Bits>>, nullptr},
};

// This name is separate from the tab title, which the page takes from the string resource
// IDS_AUDIORESAMPLE_TITLE; changing one leaves the other as it is.
inline constexpr FilterPage kAudioResamplePages[] = {
    {L"Mivo AudioResample Properties", &CLSID_MivoAudioResampleProperties},
};

// Every row of the settings table goes through one of these two interfaces. A setting reached
// through a further interface needs that interface listed here as well.
inline constexpr FilterControl kAudioResampleControls[] = {
    {&IID_IAudioResample, "IAudioResample"},
    {&IID_IAudioResampleDrift, "IAudioResampleDrift"},
};

// Joins the three tables with the filter's names and class. Being constexpr, it needs arguments
// that are constant expressions, so the tables are constexpr and stand before it. OnUpstreamThread
// matches a transform filter without a queue: the thread that calls Receive also runs Transform
// and delivers the result downstream.
inline constexpr FilterDescription kAudioResampleRecord =
    DescribeFilter("AudioResample", "audio-resample", L"Mivo AudioResample", &CLSID_MivoAudioResample,
                   kAudioResampleSettings, kAudioResamplePages, kAudioResampleControls, TestMedium::Wave,
                   Delivery::OnUpstreamThread, MIVO_PART_STREAM | MIVO_PART_AUDIO_RESAMPLE);

}  // namespace mivo
