// The class table: a row is all a class needs to become creatable and registered. Each filter's
// record gives its rows, the filter's first, then its pages', one line here per filter. The
// order is fixed (lookup and registration walk it): 0 VideoFrameEater, 1 its page,
// 2 AudioResample, 3 its page, 4 BufferFilter, 5 its page, 6 VideoBufferFilter, 7 and 8 its
// pages, 9 TimeOffset, 10 its page.
#include "audio_resample_classes.h"
#include "buffer_filter_classes.h"
#include "frame_eater_classes.h"
#include "time_offset_classes.h"
#include "video_buffer_classes.h"

using namespace mivo;

const CFactoryTemplate g_Templates[] = {
    kFrameEaterClasses[0],        kFrameEaterClasses[1],                                       // rows 0, 1
    kAudioResampleClasses[0],     kAudioResampleClasses[1],                                    // 2, 3
    kBufferFilterClasses[0],      kBufferFilterClasses[1],                                     // 4, 5
    kVideoBufferFilterClasses[0], kVideoBufferFilterClasses[1], kVideoBufferFilterClasses[2],  // 6 to 8
    kTimeOffsetClasses[0],        kTimeOffsetClasses[1],                                       // 9, 10
};

const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
