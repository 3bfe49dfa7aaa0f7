// The buffer filter's page: the queue and skip rows; the shared dialog's pacer rows hidden.
#include "page_rows_case.h"

#include <mivo/mivo_clsids.h>

namespace mivo_test {

PageRowsCases PageRowsCaseRows_buffer() {
  return {
      {"buffer: the shared dialog's pacer rows hidden",
       &CLSID_MivoBufferFilter,
       &CLSID_MivoBufferFilterProperties,
       {IDC_STATS_SAMPLES, IDC_STATS_QUEUED, IDC_STATS_SKIPPED},
       {IDC_STATS_PACED, IDC_STATS_PACED_LABEL, IDC_STATS_PACER_OFFSET, IDC_STATS_PACER_OFFSET_LABEL}},
  };
}

}  // namespace mivo_test
