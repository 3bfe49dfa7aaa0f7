// The class table: a row is all a class needs to become creatable and registered. Rows keep
// this order (lookup and registration walk it): 0 VideoFrameEater, 1 its page, 2 AudioResample,
// 3 its page, 4 BufferFilter, 5 its page, 6 VideoBufferFilter, 7 and 8 its pages,
// 9 TimeOffset, 10 its page.
#include <mivo/mivo_clsids.h>

#include "audio_resample_filter.h"
#include "audio_resample_page.h"
#include "buffer_filter.h"
#include "buffer_page.h"
#include "setup_data.h"
#include "time_offset_filter.h"
#include "video_buffer_filter.h"
#include "video_buffer_pages.h"
#include "video_frame_eater.h"
#include "frame_eater_page.h"
#include "time_offset_page.h"

const CFactoryTemplate g_Templates[] = {
    {L"Mivo VideoFrameEater", &CLSID_MivoVideoFrameEater, CVideoFrameEater::CreateInstance, nullptr,
     &sudVideoFrameEater},
    {L"Mivo VideoFrameEater Properties", &CLSID_MivoVideoFrameEaterProperties,
     CVideoFrameEaterProperties::CreateInstance, nullptr, nullptr},
    {L"Mivo AudioResample", &CLSID_MivoAudioResample, CAudioResample::CreateInstance, nullptr, &sudAudioResample},
    {L"Mivo AudioResample Properties", &CLSID_MivoAudioResampleProperties, CAudioResampleProperties::CreateInstance,
     nullptr, nullptr},
    {L"Mivo BufferFilter", &CLSID_MivoBufferFilter, CBufferFilter::CreateInstance, nullptr, &sudBufferFilter},
    {L"Mivo BufferFilter Properties", &CLSID_MivoBufferFilterProperties, CBufferFilterProperties::CreateInstance,
     nullptr, nullptr},
    {L"Mivo VideoBufferFilter", &CLSID_MivoVideoBufferFilter, CVideoBufferFilter::CreateInstance, nullptr,
     &sudVideoBufferFilter},
    {L"Mivo VideoBufferFilter Properties", &CLSID_MivoVideoBufferFilterProperties,
     CVideoBufferFilterProperties::CreateInstance, nullptr, nullptr},
    {L"Mivo VideoBufferFilter Properties1", &CLSID_MivoVideoBufferFilterProperties1,
     CVideoBufferFilterProperties1::CreateInstance, nullptr, nullptr},
    {L"Mivo TimeOffset", &CLSID_MivoTimeOffset, CTimeOffsetFilter::CreateInstance, nullptr, &sudTimeOffset},
    {L"Mivo TimeOffset Properties", &CLSID_MivoTimeOffsetProperties, CTimeOffsetFilterProp::CreateInstance, nullptr,
     nullptr},
};

const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
