// The audio resampler in the platform graph cases: its default output, 32 kHz mono, block by block.
#include "platform_case_rows.h"

#include "audio_resample_record.h"

namespace mivo_test {

OwnOutput OwnOutputRows_audioresample() { return {mivo::kAudioResampleRecord.clsid, Output::Resampled, nullptr, 0}; }

}  // namespace mivo_test
