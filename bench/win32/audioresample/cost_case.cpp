// The audio resampler's cost: the channel layer's bank built and run on every block (bench_graphcost,
// cost_case.h).
#include "cost_case.h"

#include <cstring>

#include <mivo/iaudioresample.h>
#include <mivo/mivo_clsids.h>

#include "channel_resampler.h"

namespace mivo_test {

namespace {

template <int kRate, int kChannels>
double ResampleKernel(const ChainStream& s) {
  const WAVEFORMATEX& w = Wave(s);
  const int frames = static_cast<int>(s.payload.size() / (w.nChannels * 2));
  Ring in(static_cast<size_t>(s.sourceBuffers), s.payload.size(), 0), out(2, 192000, 512);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), s.payload.size());
  // The bank is built as the filter builds it, on the stream's first block.
  const double t0 = Now();
  ChannelResampler* r = channel_resampler_init(kChannels, w.nChannels, kRate, static_cast<int>(w.nSamplesPerSec));
  for (long k = 0; k < s.count; ++k) {
    channel_resampler_run(r, reinterpret_cast<int16_t*>(out[k]), reinterpret_cast<const int16_t*>(in[k]), frames);
  }
  channel_resampler_close(r);
  return Now() - t0;
}

template <int kRate, int kChannels>
void ResampleTo(IBaseFilter* filter) {
  ComPtr<IAudioResample> control;
  if (FAILED(filter->QueryInterface(IID_IAudioResample, control.ReleaseAndGetVoidAddress()))) return;
  control->SetOutputFormat(kRate, kChannels, 16);
  control->SetCompensate(TRUE);
}

}  // namespace

FilterCostCases CostCaseRows_audioresample() {
  return {{"Mivo AudioResample", "44.1 kHz stereo → 32 kHz mono", Audio(44100, 2, 1000), CLSID_MivoAudioResample,
           ResampleTo<32000, 1>, ResampleKernel<32000, 1>, 1.0},
          {"Mivo AudioResample", "48 kHz stereo → 44.1 kHz stereo", Audio(48000, 2, 1000), CLSID_MivoAudioResample,
           ResampleTo<44100, 2>, ResampleKernel<44100, 2>, 1.0}};
}

}  // namespace mivo_test
