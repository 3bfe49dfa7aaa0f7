// The frame eater stuck in a blocked Receive while its page reads its rate and compensation.
#include "blocked_case.h"

#include <mivo/ivideoframeeater.h>

#include "frame_eater_record.h"

namespace mivo_test {

namespace {

void CallEveryControl(IBaseFilter* filter) {
  ComPtr<IVideoFrameEater> eater;
  if (SUCCEEDED(filter->QueryInterface(IID_IVideoFrameEater, eater.ReleaseAndGetVoidAddress()))) {
    double rate = 0;
    BOOL on = FALSE;
    EXPECT_EQ(eater->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(eater->GetCompensate(&on), S_OK);
  }
}

}  // namespace

OwnBlockedCases BlockedCaseRows_frameeater() {
  return {mivo::kFrameEaterRecord.clsid, {{"frame eater", Stuck::InReceive, 1, nullptr}}, CallEveryControl};
}

}  // namespace mivo_test
