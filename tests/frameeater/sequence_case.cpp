// The frame eater's state sequences: three picture types, and its rate and compensation set or read.
#include "sequence_own.h"

#include <mivo/ivideoframeeater.h>

#include "media_types.h"
#include "frame_eater_record.h"

namespace mivo_test {

namespace {

// The three types differ in subtype and picture size. The first two share the 29.97 fps frame
// time, and the last has 400000 units of 100 ns, which is 25 fps.
std::vector<CMediaType> FrameEaterTypes() {
  return {VideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameAt2997), VideoType(MEDIASUBTYPE_YV12, 176, 144, kFrameAt2997),
          VideoType(MEDIASUBTYPE_UYVY, 320, 240, 400000)};
}

// Makes one to three calls picked at random and hands every result to done without judging it
// here. A filter lacking the interface yields a single E_NOINTERFACE and no calls.
void ChangeFrameEater(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IVideoFrameEater> c = Control<IVideoFrameEater>(filter, IID_IVideoFrameEater);
  if (!c) return done(E_NOINTERFACE);
  // Zero, a negative rate and 1e9 are mixed in with usual rates, so refusals can turn up too.
  static const double kRates[] = {29.97, 15.0, 25.0, 59.94, 0.0, -1.0, 1e9};
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    double rate = 0;
    BOOL on = FALSE;
    switch (rng.Below(4)) {
      case 0:
        done(c->SetFrameRate(rng.Pick(kRates)));
        break;
      case 1:
        done(c->SetCompensate(rng.Between(0, 2)));
        break;
      case 2:
        done(c->GetFrameRate(&rate));
        break;
      default:
        done(c->GetCompensate(&on));
    }
  }
}

}  // namespace

OwnSequence OwnSequenceRows_frameeater() {
  return {mivo::kFrameEaterRecord.clsid, 4, kFrameAt2997, &FrameEaterTypes, &ChangeFrameEater};
}

}  // namespace mivo_test
