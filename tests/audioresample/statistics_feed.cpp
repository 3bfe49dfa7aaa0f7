// The audio resampler in the statistics reader tests: its input's format out, neither compensating nor
// resampling.
#include "statistics_feed.h"

#include <gtest/gtest.h>

#include <mivo/iaudioresample.h>

#include "audio_resample_record.h"

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<IAudioResample> control;
  ASSERT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
  EXPECT_EQ(control->SetOutputFormat(32000, 1, 16), S_OK);
  EXPECT_EQ(control->SetCompensate(FALSE), S_OK);
  EXPECT_EQ(control->SetResample(FALSE), S_OK);
}

}  // namespace

OwnFeed OwnFeedRows_audioresample() { return {mivo::kAudioResampleRecord.clsid, std::nullopt, Configure}; }

}  // namespace mivo_test
