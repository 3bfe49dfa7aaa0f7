// The time offset filter's cost: a second later, no core's work (bench_graphcost, cost_case.h).
#include "cost_case.h"

#include <mivo/itimeoffsetfilter.h>
#include <mivo/mivo_clsids.h>

namespace mivo_test {

namespace {

void OneSecondLater(IBaseFilter* filter) {
  ComPtr<ITimeOffsetFilter> control;
  if (SUCCEEDED(filter->QueryInterface(IID_ITimeOffsetFilter, control.ReleaseAndGetVoidAddress())))
    control->SetTimeOffset(10000000);
}

}  // namespace

FilterCostCases CostCaseRows_timeoffset() {
  return {{"Mivo TimeOffset", "40 ms blocks, 44.1 kHz stereo, +1 s", Audio(44100, 2, 2000), CLSID_MivoTimeOffset,
           OneSecondLater, NoKernel, 0.0}};
}

}  // namespace mivo_test
