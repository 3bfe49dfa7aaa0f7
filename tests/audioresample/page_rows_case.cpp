// The audio resampler's page: the resampler's frame, silence, drift and correction rows.
#include "page_rows_case.h"

#include <mivo/mivo_clsids.h>

namespace mivo_test {

PageRowsCases PageRowsCaseRows_audioresample() {
  return {
      {"audio resample",
       &CLSID_MivoAudioResample,
       &CLSID_MivoAudioResampleProperties,
       {IDC_STATS_SAMPLES, IDC_STATS_FRAMES, IDC_STATS_SILENCE, IDC_STATS_DRIFT, IDC_STATS_CORRECTIONS},
       {}},
  };
}

}  // namespace mivo_test
