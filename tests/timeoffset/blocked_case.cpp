// The time offset filter stuck in a blocked Receive while its page reads and writes the offset.
#include "blocked_case.h"

#include <mivo/itimeoffsetfilter.h>

#include "time_offset_record.h"

namespace mivo_test {

namespace {

void CallEveryControl(IBaseFilter* filter) {
  ComPtr<ITimeOffsetFilter> offset;
  if (SUCCEEDED(filter->QueryInterface(IID_ITimeOffsetFilter, offset.ReleaseAndGetVoidAddress()))) {
    REFERENCE_TIME t = 0;
    EXPECT_EQ(offset->GetTimeOffset(&t), S_OK);
    EXPECT_EQ(offset->SetTimeOffset(t), S_OK);
  }
}

}  // namespace

OwnBlockedCases BlockedCaseRows_timeoffset() {
  return {mivo::kTimeOffsetRecord.clsid, {{"time offset", Stuck::InReceive, 1, nullptr}}, CallEveryControl};
}

}  // namespace mivo_test
