// Throughput of the downmix (3 to 8 channels to stereo or mono) beside that of the channel layer
// it feeds, on one second of 48 kHz audio per iteration in blocks of 40 ms: whether the downmix
// costs enough of the filter's conversion to want SIMD forms.
#include "channel_resampler.h"
#include "downmix.h"

#include "pin_cpu.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 48000, kBlock = kRate / 25;

std::vector<int16_t> Input(int channels) {
  std::vector<int16_t> in(static_cast<size_t>(kRate) * static_cast<size_t>(channels));
  uint32_t noise = 12345;
  for (int16_t& s : in) {
    noise = noise * 1664525u + 1013904223u;
    s = static_cast<int16_t>(noise >> 16);
  }
  return in;
}

// form 0: the reference; 1: SSE2.
void Downmix(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0)), outChannels = static_cast<int>(state.range(1));
  auto run = state.range(2) == 0 ? mivo::DownmixReference : mivo::DownmixSse2;
  const std::vector<int16_t> in = Input(channels);
  std::vector<int16_t> out(static_cast<size_t>(kBlock) * static_cast<size_t>(outChannels));
  mivo::DownmixMatrix m;
  mivo::MakeDownmix(channels, 0, outChannels, &m);
  for (auto _ : state) {
    for (int at = 0; at < kRate; at += kBlock) {
      run(m, in.data() + static_cast<size_t>(at) * static_cast<size_t>(channels), out.data(), kBlock);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRate);  // frames
}

// What the filter runs behind the downmix: the channel layer on the downmixed frames.
void ChannelLayer(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0)), outRate = static_cast<int>(state.range(1));
  const std::vector<int16_t> in = Input(channels);
  ChannelResampler* r = channel_resampler_init(channels, channels, outRate, kRate);
  std::vector<int16_t> out(static_cast<size_t>(kBlock + 64) * static_cast<size_t>(channels));
  for (auto _ : state) {
    for (int at = 0; at < kRate; at += kBlock) {
      channel_resampler_run(r, out.data(), in.data() + static_cast<size_t>(at) * static_cast<size_t>(channels), kBlock);
      benchmark::DoNotOptimize(out[0]);
    }
  }
  channel_resampler_close(r);
  state.SetItemsProcessed(state.iterations() * kRate);
}

}  // namespace

BENCHMARK(Downmix)->ArgNames({"in", "out", "sse2"})->ArgsProduct({{3, 6, 8}, {2, 1}, {0, 1}});
BENCHMARK(ChannelLayer)->ArgNames({"ch", "rate"})->Args({2, 44100})->Args({1, 32000})->Args({2, 48000});

int main(int argc, char** argv) {
  const int cpu = pin_to_one_cpu();
  std::printf("pinned to CPU %d\n", cpu);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
