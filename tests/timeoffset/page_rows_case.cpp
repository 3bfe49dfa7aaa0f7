// The time offset filter's page: the stream's rows and the cut.
#include "page_rows_case.h"

#include <mivo/mivo_clsids.h>

namespace mivo_test {

PageRowsCases PageRowsCaseRows_timeoffset() {
  return {
      {"time offset",
       &CLSID_MivoTimeOffset,
       &CLSID_MivoTimeOffsetProperties,
       {IDC_STATS_SAMPLES, IDC_STATS_LAST_START, IDC_STATS_CUT},
       {}},
  };
}

}  // namespace mivo_test
