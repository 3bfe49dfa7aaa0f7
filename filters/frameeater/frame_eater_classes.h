// The video frame eater's rows of the module's class table, the filter's first, and the
// filter-mapper record they register.
#pragma once
#include <setup_pins.h>

#include "frame_eater_page.h"
#include "frame_eater_record.h"
#include "video_frame_eater.h"

namespace mivo {

inline constexpr AMOVIESETUP_MEDIATYPE sudAnyVideo[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
inline constexpr std::array<AMOVIESETUP_PIN, 2> sudPinsVideo = InputOutputPins(sudAnyVideo, sudAnyVideo);

inline constexpr AMOVIESETUP_FILTER sudVideoFrameEater = {kFrameEaterRecord.clsid, kFrameEaterRecord.displayName,
                                                          MERIT_DO_NOT_USE, sudPinsVideo.size(), sudPinsVideo.data()};

inline constexpr CFactoryTemplate kFrameEaterClasses[] = {
    {kFrameEaterRecord.displayName, kFrameEaterRecord.clsid, CVideoFrameEater::CreateInstance, nullptr,
     &sudVideoFrameEater},
    {kFrameEaterPages[0].displayName, kFrameEaterPages[0].clsid, CVideoFrameEaterProperties::CreateInstance, nullptr,
     nullptr},
};

}  // namespace mivo
