// The video buffer filter's rows of the module's class table, the filter's first, then its two
// pages, and the filter-mapper record they register.
#pragma once
#include <setup_pins.h>

#include "video_buffer_filter.h"
#include "video_buffer_pages.h"
#include "video_buffer_record.h"

namespace mivo {

// Builds at compile time what registration reads: media types feed the pins, the pins feed the
// filter record, and the first class row points at that record. Names and class identifiers come
// from video_buffer_record.h rather than being repeated here. The three input subtypes are those
// CheckInputType accepts, though it also insists on a VIDEOINFOHEADER.
inline constexpr AMOVIESETUP_MEDIATYPE sudYuvIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},
                                                     {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                                     {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
inline constexpr AMOVIESETUP_MEDIATYPE sudYv12Out[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}};

inline constexpr std::array<AMOVIESETUP_PIN, 2> sudPinsVideoBuffer = InputOutputPins(sudYuvIn, sudYv12Out);

// MERIT_DO_NOT_USE keeps automatic graph building from picking this filter.
inline constexpr AMOVIESETUP_FILTER sudVideoBufferFilter = {kVideoBufferFilterRecord.clsid,
                                                            kVideoBufferFilterRecord.displayName, MERIT_DO_NOT_USE,
                                                            sudPinsVideoBuffer.size(), sudPinsVideoBuffer.data()};

// The page rows carry no filter record, so they register as plain COM classes.
inline constexpr CFactoryTemplate kVideoBufferFilterClasses[] = {
    {kVideoBufferFilterRecord.displayName, kVideoBufferFilterRecord.clsid, CVideoBufferFilter::CreateInstance, nullptr,
     &sudVideoBufferFilter},
    {kVideoBufferFilterPages[0].displayName, kVideoBufferFilterPages[0].clsid,
     CVideoBufferFilterProperties::CreateInstance, nullptr, nullptr},
    {kVideoBufferFilterPages[1].displayName, kVideoBufferFilterPages[1].clsid,
     CVideoBufferFilterProperties1::CreateInstance, nullptr, nullptr},
};

}  // namespace mivo
