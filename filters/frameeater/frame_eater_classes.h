// The video frame eater's rows of the module's class table, the filter's first, and the
// filter-mapper record they register.
#pragma once
#include "frame_eater_page.h"
#include "frame_eater_record.h"
#include "video_frame_eater.h"

namespace mivo {

inline const AMOVIESETUP_MEDIATYPE sudAnyVideo[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};

inline const AMOVIESETUP_PIN sudPinsVideo[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyVideo},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyVideo},
};

inline const AMOVIESETUP_FILTER sudVideoFrameEater = {kFrameEaterRecord.clsid, kFrameEaterRecord.displayName,
                                                      MERIT_DO_NOT_USE, 2, sudPinsVideo};

inline const CFactoryTemplate kFrameEaterClasses[] = {
    {kFrameEaterRecord.displayName, kFrameEaterRecord.clsid, CVideoFrameEater::CreateInstance, nullptr,
     &sudVideoFrameEater},
    {kFrameEaterPages[0].displayName, kFrameEaterPages[0].clsid, CVideoFrameEaterProperties::CreateInstance, nullptr,
     nullptr},
};

}  // namespace mivo
