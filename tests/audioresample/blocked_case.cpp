// The audio resampler stuck in a blocked Receive, and in downstream's QueryAccept of a new output type,
// while its page reads its formats and switches.
#include "blocked_case.h"

#include <mivo/iaudioresample.h>

#include "audio_resample_record.h"

namespace mivo_test {

namespace {

void CallEveryControl(IBaseFilter* filter) {
  ComPtr<IAudioResample> resample;
  if (SUCCEEDED(filter->QueryInterface(IID_IAudioResample, resample.ReleaseAndGetVoidAddress()))) {
    int rate = 0, channels = 0, bits = 0;
    BOOL on = FALSE;
    EXPECT_EQ(resample->GetInputFormat(&rate, &channels, &bits), S_OK);
    EXPECT_EQ(resample->GetOutputFormat(&rate, &channels, &bits), S_OK);
    EXPECT_EQ(resample->GetCompensate(&on), S_OK);
    EXPECT_EQ(resample->SetCompensate(on), S_OK);
    EXPECT_EQ(resample->GetResample(&on), S_OK);
  }
}

// Resampling off: the output takes the input's format, which the output type no longer is.
void NewOutputType(IBaseFilter* filter) {
  ComPtr<IAudioResample> resample;
  ASSERT_EQ(filter->QueryInterface(IID_IAudioResample, resample.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(resample->SetResample(FALSE), S_OK);
}

}  // namespace

OwnBlockedCases BlockedCaseRows_audioresample() {
  return {mivo::kAudioResampleRecord.clsid,
          {{"audio resample", Stuck::InReceive, 1, nullptr},
           {"audio resample, new output type", Stuck::InQueryAccept, 1, NewOutputType}},
          CallEveryControl};
}

}  // namespace mivo_test
