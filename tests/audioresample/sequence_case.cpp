// The audio resampler's state sequences: PCM, and its formats and switches set or read.
#include "sequence_own.h"

#include <mivo/iaudioresample.h>

#include "media_types.h"
#include "audio_resample_record.h"

namespace mivo_test {

namespace {

// Hands done the HRESULT of every call it makes, or a single E_NOINTERFACE when the filter lacks
// the control interface.
void ChangeAudioResample(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IAudioResample> c = Control<IAudioResample>(filter, IID_IAudioResample);
  if (!c) return done(E_NOINTERFACE);
  static const int kRates[] = {8000, 16000, 22050, 32000, 44100, 48000};
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    // Declared inside the loop so each getter starts from zeroed values. What it reads is dropped;
    // only the HRESULT is reported.
    int rate = 0, channels = 0, bits = 0;
    BOOL on = FALSE;
    // Cases 0 to 3 change a setting and the rest read one back, so sets and gets mix in one
    // sequence.
    switch (rng.Below(8)) {
      case 0:
        done(c->SetOutputFormat(rng.Pick(kRates), rng.Between(1, 2), 16));
        break;
      case 1:
        done(c->SetCompensate(rng.Between(0, 1)));
        break;
      case 2:
        done(c->SetResample(rng.Between(0, 1)));
        break;
      case 3:
        done(c->SetInputFormat(rng.Pick(kRates), rng.Between(1, 2), 16));
        break;
      case 4:
        done(c->GetInputFormat(&rate, &channels, &bits));
        break;
      case 5:
        done(c->GetOutputFormat(&rate, &channels, &bits));
        break;
      case 6:
        done(c->GetCompensate(&on));
        break;
      default:
        done(c->GetResample(&on));
    }
  }
}

}  // namespace

// Passing the callback by address lets ChangeAudioResample stay private to the unnamed namespace.
OwnSequence OwnSequenceRows_audioresample() {
  return {mivo::kAudioResampleRecord.clsid, 3, kAudioBlock, &AudioTypes, &ChangeAudioResample};
}

}  // namespace mivo_test
