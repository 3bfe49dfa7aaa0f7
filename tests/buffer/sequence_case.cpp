// The buffer filter's state sequences: PCM, and its buffering and skip settings set or read.
#include "sequence_own.h"

#include <mivo/ibufferfilter.h>

#include "media_types.h"
#include "buffer_filter_record.h"

namespace mivo_test {

namespace {

void ChangeBufferFilter(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IBufferFilter> c = Control<IBufferFilter>(filter, IID_IBufferFilter);
  ComPtr<IBufferFilter2> c2 = Control<IBufferFilter2>(filter, IID_IBufferFilter2);
  if (!c || !c2) return done(E_NOINTERFACE);
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    if (rng.Chance(25)) {
      LONG skip = 0;
      done(rng.Chance(50) ? c2->SetSkipFirstFrames(rng.Between(0, 3)) : c2->GetSkipFirstFrames(&skip));
    } else {
      ChangeBuffers(c.Get(), rng, true, done);
    }
  }
}

}  // namespace

OwnSequence OwnSequenceRows_buffer() {
  return {mivo::kBufferFilterRecord.clsid, 2, kAudioBlock, &AudioTypes, &ChangeBufferFilter};
}

}  // namespace mivo_test
