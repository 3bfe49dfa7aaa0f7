// The audio resample filter's rows of the module's class table, the filter's first, and the
// filter-mapper record they register.
#pragma once
#include "audio_resample_filter.h"
#include "audio_resample_page.h"
#include "audio_resample_record.h"

namespace mivo {

inline const AMOVIESETUP_MEDIATYPE sudPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

inline const AMOVIESETUP_PIN sudPinsPcm[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudPcm},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudPcm},
};

inline const AMOVIESETUP_FILTER sudAudioResample = {kAudioResampleRecord.clsid, kAudioResampleRecord.displayName,
                                                    MERIT_DO_NOT_USE, 2, sudPinsPcm};

inline const CFactoryTemplate kAudioResampleClasses[] = {
    {kAudioResampleRecord.displayName, kAudioResampleRecord.clsid, CAudioResample::CreateInstance, nullptr,
     &sudAudioResample},
    {kAudioResamplePages[0].displayName, kAudioResamplePages[0].clsid, CAudioResampleProperties::CreateInstance,
     nullptr, nullptr},
};

}  // namespace mivo
