// The video buffer filter's state sequences: three picture types at its output rate, and its buffering set or read.
#include "sequence_own.h"

#include <mivo/ibufferfilter.h>

#include "media_types.h"
#include "video_buffer_record.h"

namespace mivo_test {

namespace {

constexpr REFERENCE_TIME kFrameAt15 = 666666;  // the filter's output rate

std::vector<CMediaType> VideoBufferTypes() {
  return {VideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameAt15), VideoType(MEDIASUBTYPE_YV12, 176, 144, kFrameAt15),
          VideoType(MEDIASUBTYPE_UYVY, 320, 240, 333667)};
}

void ChangeVideoBuffer(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IBufferFilter> c = Control<IBufferFilter>(filter, IID_IBufferFilter);
  if (!c) return done(E_NOINTERFACE);
  for (int calls = rng.Between(1, 3); calls > 0; --calls) ChangeBuffers(c.Get(), rng, false, done);
}

}  // namespace

OwnSequence OwnSequenceRows_videobuffer() {
  return {mivo::kVideoBufferFilterRecord.clsid, 5, kFrameAt15, &VideoBufferTypes, &ChangeVideoBuffer};
}

}  // namespace mivo_test
