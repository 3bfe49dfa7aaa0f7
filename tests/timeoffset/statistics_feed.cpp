// The time offset filter in the statistics reader tests: a second later, on the input's grid.
#include "statistics_feed.h"

#include <gtest/gtest.h>

#include <mivo/itimeoffsetfilter.h>

#include "time_offset_record.h"

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<ITimeOffsetFilter> control;
  ASSERT_EQ(filter.As(IID_ITimeOffsetFilter, &control), S_OK);
  EXPECT_EQ(control->SetTimeOffset(10 * 100000), S_OK);  // later, on the input's grid
}

}  // namespace

OwnFeed OwnFeedRows_timeoffset() { return {mivo::kTimeOffsetRecord.clsid, std::nullopt, Configure}; }

}  // namespace mivo_test
