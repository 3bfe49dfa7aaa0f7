// The video buffer filter's two pages: the queue and the pacer's rows on both.
#include "page_rows_case.h"

#include <mivo/mivo_clsids.h>

namespace mivo_test {

PageRowsCases PageRowsCaseRows_videobuffer() {
  return {
      {"video buffer, first page",
       &CLSID_MivoVideoBufferFilter,
       &CLSID_MivoVideoBufferFilterProperties,
       {IDC_STATS_SAMPLES, IDC_STATS_QUEUED, IDC_STATS_PACED, IDC_STATS_PACER_OFFSET},
       {}},
      {"video buffer, second page",
       &CLSID_MivoVideoBufferFilter,
       &CLSID_MivoVideoBufferFilterProperties1,
       {IDC_STATS_SAMPLES, IDC_STATS_QUEUED, IDC_STATS_PACED, IDC_STATS_PACER_OFFSET},
       {}},
  };
}

}  // namespace mivo_test
