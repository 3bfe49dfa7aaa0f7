// One include and one line per filter: its settings table, kept beside the filter.
#include "filter_catalog.h"

#include <audio_resample_settings.h>
#include <buffer_filter_settings.h>
#include <frame_eater_settings.h>
#include <time_offset_settings.h>
#include <video_buffer_settings.h>

namespace mivograph {

const mivo::FilterDescription* const kFilterCatalog[] = {
    &mivo::kAudioResampleDescription, &mivo::kBufferFilterDescription,      &mivo::kFrameEaterDescription,
    &mivo::kTimeOffsetDescription,    &mivo::kVideoBufferFilterDescription,
};

const int kFilterCatalogSize = sizeof kFilterCatalog / sizeof kFilterCatalog[0];

}  // namespace mivograph
