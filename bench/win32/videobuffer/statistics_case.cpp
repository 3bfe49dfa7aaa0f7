// The video buffer filter in bench_statistics: 30 fps paced to its 15.
#include "statistics_case.h"

#include <mivo/mivo_clsids.h>

namespace mivo_test {

StatisticsCase StatisticsCaseRows_videobuffer() {
  return {"VideoBufferFilter", &CLSID_MivoVideoBufferFilter, true, "320x240 YUY2 30 fps -> 15 fps", 1250, nullptr};
}

}  // namespace mivo_test
