// The audio resample filter's rows of the module's class table, the filter's first, and the
// filter-mapper record they register.
#pragma once
#include <setup_pins.h>

#include "audio_resample_filter.h"
#include "audio_resample_page.h"
#include "audio_resample_record.h"

namespace mivo {

inline constexpr AMOVIESETUP_MEDIATYPE sudPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
inline constexpr std::array<AMOVIESETUP_PIN, 2> sudPinsPcm = InputOutputPins(sudPcm, sudPcm);

inline constexpr AMOVIESETUP_FILTER sudAudioResample = {kAudioResampleRecord.clsid, kAudioResampleRecord.displayName,
                                                        MERIT_DO_NOT_USE, sudPinsPcm.size(), sudPinsPcm.data()};

inline constexpr CFactoryTemplate kAudioResampleClasses[] = {
    {kAudioResampleRecord.displayName, kAudioResampleRecord.clsid, CAudioResample::CreateInstance, nullptr,
     &sudAudioResample},
    {kAudioResamplePages[0].displayName, kAudioResamplePages[0].clsid, CAudioResampleProperties::CreateInstance,
     nullptr, nullptr},
};

}  // namespace mivo
