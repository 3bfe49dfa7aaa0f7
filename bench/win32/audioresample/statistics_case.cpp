// The audio resampler in bench_statistics: to its default 32 kHz mono, compensating.
#include "statistics_case.h"

#include <mivo/iaudioresample.h>
#include <mivo/mivo_clsids.h>

namespace mivo_test {

namespace {

void Configure(const ComPtr<IBaseFilter>& filter) {
  ComPtr<IAudioResample> control;
  if (SUCCEEDED(filter.As(IID_IAudioResample, &control))) control->SetCompensate(TRUE);
}

}  // namespace

StatisticsCase StatisticsCaseRows_audioresample() {
  return {"AudioResample", &CLSID_MivoAudioResample, false, "40 ms 44.1 kHz stereo -> 32 kHz mono, compensate", 2000,
          Configure};
}

}  // namespace mivo_test
