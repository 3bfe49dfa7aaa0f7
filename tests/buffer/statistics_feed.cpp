// The buffer filter in the statistics reader tests: its first three samples skipped.
#include "statistics_feed.h"

#include <gtest/gtest.h>

#include <mivo/ibufferfilter.h>

#include "buffer_filter_record.h"

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<IBufferFilter2> control;
  ASSERT_EQ(filter.As(IID_IBufferFilter2, &control), S_OK);
  EXPECT_EQ(control->SetSkipFirstFrames(3), S_OK);
}

}  // namespace

OwnFeed OwnFeedRows_buffer() { return {mivo::kBufferFilterRecord.clsid, std::nullopt, Configure}; }

}  // namespace mivo_test
