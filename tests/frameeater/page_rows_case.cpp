// The frame eater's page: the pacer's rows.
#include "page_rows_case.h"

#include <mivo/mivo_clsids.h>

namespace mivo_test {

PageRowsCases PageRowsCaseRows_frameeater() {
  return {
      {"frame eater",
       &CLSID_MivoVideoFrameEater,
       &CLSID_MivoVideoFrameEaterProperties,
       {IDC_STATS_SAMPLES, IDC_STATS_PACED, IDC_STATS_PACER_OFFSET},
       {}},
  };
}

}  // namespace mivo_test
