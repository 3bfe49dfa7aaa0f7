// The time offset filter's state sequences: PCM, and the offset set or read.
#include "sequence_own.h"

#include <mivo/itimeoffsetfilter.h>

#include "media_types.h"
#include "time_offset_record.h"

namespace mivo_test {

namespace {

// Makes one to three calls, each a set or a get, and hands every HRESULT to done, the missing
// interface included.
void ChangeTimeOffset(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<ITimeOffsetFilter> c = Control<ITimeOffsetFilter>(filter, IID_ITimeOffsetFilter);
  if (!c) return done(E_NOINTERFACE);
  // In 100 ns units: none, 40 ms either way, 3 s earlier and 1000 s later, the last beyond 32
  // bits.
  static const REFERENCE_TIME kOffsets[] = {0, 400000, -400000, -30000000, 10000000000LL};
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    if (rng.Chance(60)) {
      done(c->SetTimeOffset(rng.Pick(kOffsets)));
    } else {
      REFERENCE_TIME offset = 0;
      done(c->GetTimeOffset(&offset));
    }
  }
}

}  // namespace

OwnSequence OwnSequenceRows_timeoffset() {
  return {mivo::kTimeOffsetRecord.clsid, 1, kAudioBlock, &AudioTypes, &ChangeTimeOffset};
}

}  // namespace mivo_test
