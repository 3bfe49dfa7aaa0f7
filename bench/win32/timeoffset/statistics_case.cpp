// The time offset filter in bench_statistics: 10 ms earlier.
#include "statistics_case.h"

#include <mivo/itimeoffsetfilter.h>
#include <mivo/mivo_clsids.h>

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<ITimeOffsetFilter> control;
  if (SUCCEEDED(filter.As(IID_ITimeOffsetFilter, &control))) control->SetTimeOffset(-100000);
}

}  // namespace

StatisticsCase StatisticsCaseRows_timeoffset() {
  return {"TimeOffset", &CLSID_MivoTimeOffset, false, "40 ms 44.1 kHz stereo, offset -10 ms", 6000, Configure};
}

}  // namespace mivo_test
