// The buffer filter stuck behind its full pool while its page reads and writes its settings.
#include "blocked_case.h"

#include "buffer_filter_record.h"

namespace mivo_test {

namespace {

void CallEveryControl(IBaseFilter* filter) {
  CallBufferControls(filter);
  ComPtr<IBufferFilter2> skip;
  if (SUCCEEDED(filter->QueryInterface(IID_IBufferFilter2, skip.ReleaseAndGetVoidAddress()))) {
    LONG n = 0;
    EXPECT_EQ(skip->GetSkipFirstFrames(&n), S_OK);
    EXPECT_EQ(skip->SetSkipFirstFrames(n), S_OK);
  }
}

}  // namespace

OwnBlockedCases BlockedCaseRows_buffer() {
  return {
      mivo::kBufferFilterRecord.clsid, {{"buffer filter, pool full", Stuck::InReceive, 5, nullptr}}, CallEveryControl};
}

}  // namespace mivo_test
