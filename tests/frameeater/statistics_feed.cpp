// The frame eater in the statistics reader tests: paced to 25 fps, up to the pacer's cap of copies in flight.
#include "statistics_feed.h"

#include <gtest/gtest.h>

#include <mivo/ivideoframeeater.h>

#include "frame_eater_record.h"

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<IVideoFrameEater> control;
  ASSERT_EQ(filter.As(IID_IVideoFrameEater, &control), S_OK);
  EXPECT_EQ(control->SetFrameRate(25.0), S_OK);  // copies 400 000 apart: on the input's grid
}

}  // namespace

OwnFeed OwnFeedRows_frameeater() {
  return {mivo::kFrameEaterRecord.clsid,
          Feed{VideoType(MEDIASUBTYPE_YUY2, kFeedFrameWidth, kFeedFrameHeight, 400000), kFeedYuy2Bytes, kFeedYuy2Bytes,
               400000, kFeedMaxCopies},
          Configure};
}

}  // namespace mivo_test
