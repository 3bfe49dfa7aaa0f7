// One filter's cases of control_while_blocked_test: how its streaming thread gets stuck downstream
// and the calls its page makes meanwhile. Each filter that has them keeps its row in its test
// folder (tests/<filter>/blocked_case.cpp, which defines BlockedCaseRows_<filter>()); a filter
// without one is stuck in Receive (behind a full pool if it delivers from a queue of its own) and
// its record's getters are called.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include <mivo/ibufferfilter.h>

#include "streams.h"

namespace mivo_test {

enum class Stuck { InReceive, InQueryAccept };

struct BlockedCase {
  const char* name;
  Stuck stuck;
  int samples;  // sent before the calls: the last one gets stuck (a pool holds four buffers)
  // Stuck::InQueryAccept: moves the data's format away from the output type, so the next block asks downstream.
  void (*newOutputType)(IBaseFilter* filter);
};

struct OwnBlockedCases {
  const CLSID* clsid;
  std::vector<BlockedCase> cases;
  void (*callEveryControl)(IBaseFilter* filter);  // every getter and setter its page calls, each expected to succeed
};

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<OwnBlockedCases>& BlockedCaseRows();

// The IBufferFilter calls of both buffering filters' pages.
inline void CallBufferControls(IBaseFilter* filter) {
  ComPtr<IBufferFilter> buffers;
  if (SUCCEEDED(filter->QueryInterface(IID_IBufferFilter, buffers.ReleaseAndGetVoidAddress()))) {
    LONG n = 0;
    EXPECT_EQ(buffers->GetBufferCount(&n), S_OK);
    EXPECT_EQ(buffers->GetFreeBufferCount(&n), S_OK);
    EXPECT_EQ(buffers->GetCopyBuffer(&n), S_OK);
    EXPECT_EQ(buffers->SetCopyBuffer(n), S_OK);
    EXPECT_EQ(buffers->SetDeliveryPriority(THREAD_PRIORITY_NORMAL), S_OK);
  }
}

}  // namespace mivo_test
