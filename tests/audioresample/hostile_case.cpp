// The audio resampler's hostile input: PCM; its good sample comes out resampled, so only its arrival is checked.
#include "hostile_own.h"

#include "audio_resample_record.h"
#include "streams.h"

namespace mivo_test {

HostileOwn HostileOwnRows_audioresample() { return {mivo::kAudioResampleRecord.clsid, {MEDIASUBTYPE_PCM}, nullptr}; }

}  // namespace mivo_test
