// The video buffer filter's rows of the module's class table, the filter's first, then its two
// pages, and the filter-mapper record they register.
#pragma once
#include "video_buffer_filter.h"
#include "video_buffer_pages.h"
#include "video_buffer_record.h"

namespace mivo {

inline const AMOVIESETUP_MEDIATYPE sudYuvIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},
                                                 {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                                 {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
inline const AMOVIESETUP_MEDIATYPE sudYv12Out[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}};

inline const AMOVIESETUP_PIN sudPinsVideoBuffer[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, sudYuvIn},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudYv12Out},
};

inline const AMOVIESETUP_FILTER sudVideoBufferFilter = {
    kVideoBufferFilterRecord.clsid, kVideoBufferFilterRecord.displayName, MERIT_DO_NOT_USE, 2, sudPinsVideoBuffer};

inline const CFactoryTemplate kVideoBufferFilterClasses[] = {
    {kVideoBufferFilterRecord.displayName, kVideoBufferFilterRecord.clsid, CVideoBufferFilter::CreateInstance, nullptr,
     &sudVideoBufferFilter},
    {kVideoBufferFilterPages[0].displayName, kVideoBufferFilterPages[0].clsid,
     CVideoBufferFilterProperties::CreateInstance, nullptr, nullptr},
    {kVideoBufferFilterPages[1].displayName, kVideoBufferFilterPages[1].clsid,
     CVideoBufferFilterProperties1::CreateInstance, nullptr, nullptr},
};

}  // namespace mivo
