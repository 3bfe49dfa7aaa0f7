// The frame eater in bench_statistics: 30 fps paced to 15.
#include "statistics_case.h"

#include <mivo/ivideoframeeater.h>
#include <mivo/mivo_clsids.h>

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<IVideoFrameEater> control;
  if (SUCCEEDED(filter.As(IID_IVideoFrameEater, &control))) control->SetFrameRate(15.0);
}

}  // namespace

StatisticsCase StatisticsCaseRows_frameeater() {
  return {"VideoFrameEater", &CLSID_MivoVideoFrameEater, true, "320x240 YUY2 30 fps -> 15 fps", 1250, Configure};
}

}  // namespace mivo_test
