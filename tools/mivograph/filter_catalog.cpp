// One include and one line per filter: its record, kept beside the filter.
#include "filter_catalog.h"

#include <audio_resample_record.h>
#include <buffer_filter_record.h>
#include <frame_eater_record.h>
#include <time_offset_record.h>
#include <video_buffer_record.h>

namespace mivograph {

const mivo::FilterDescription* const kFilterCatalog[] = {
    &mivo::kAudioResampleRecord, &mivo::kBufferFilterRecord,      &mivo::kFrameEaterRecord,
    &mivo::kTimeOffsetRecord,    &mivo::kVideoBufferFilterRecord,
};

const int kFilterCatalogSize = sizeof kFilterCatalog / sizeof kFilterCatalog[0];

}  // namespace mivograph
