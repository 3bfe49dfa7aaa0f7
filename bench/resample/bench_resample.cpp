// Throughput of this resampler (reference and SIMD) against speexdsp (quality 1),
// libsamplerate (SRC_SINC_FASTEST) and soxr (quick), in one run on the same input; then the
// ratios, the pmaddwd ceiling and a quality table for the same conversions.
//
// Every resampler converts one second of the same input per iteration, in blocks of 40 ms as
// the platform's WAVE parser delivers them. Buffers are 64-byte aligned and the output is kept
// off the input's 4 KiB alias (BenchBuffers), so no copy or load runs into that slowdown.
#include "engines.h"
#include "madd_ceiling.h"
#include "quality.h"

#include "pin_cpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const EngineKind kEngines[] = {EngineKind::MivoReference, EngineKind::MivoSse2, EngineKind::MivoAvx2,
                               EngineKind::MivoAvx512,    EngineKind::Speex1,   EngineKind::SrcSincFastest,
                               EngineKind::SoxrQuick};
const EngineKind kPeers[] = {EngineKind::Speex1, EngineKind::SrcSincFastest, EngineKind::SoxrQuick};
const int kTaps[4] = {23, 18, 23, 16};

// Two triangle waves and noise from integer arithmetic: the same input for every resampler.
void fill_input(int16_t* in, size_t samples) {
  uint32_t noise = 12345;
  for (size_t i = 0; i < samples; ++i) {
    const int a = static_cast<int>(i % 200), b = static_cast<int>(i % 37);
    noise = noise * 1664525u + 1013904223u;
    in[i] = static_cast<int16_t>((a < 100 ? a : 200 - a) * 240 - 12000 + (b < 18 ? b : 37 - b) * 300 - 2700 +
                                 static_cast<int>(noise >> 23) - 256);
  }
}

void run_conversion(benchmark::State& state, EngineKind kind, const Conversion& c) {
  const int frames = c.in_rate;
  const int block = c.in_rate / 25;
  const int out_room = block * c.out_rate / c.in_rate + 64;
  BenchBuffers buf(static_cast<size_t>(frames) * c.in_channels, static_cast<size_t>(out_room) * c.out_channels);
  fill_input(buf.in, static_cast<size_t>(frames) * c.in_channels);
  std::unique_ptr<Engine> engine = make_engine(kind, c);
  int64_t produced = 0;
  for (auto _ : state) {
    for (int at = 0; at < frames; at += block) {
      produced += engine->process(buf.in + static_cast<size_t>(at) * c.in_channels, std::min(block, frames - at),
                                  buf.out, out_room);
      benchmark::DoNotOptimize(buf.out[0]);
    }
  }
  // Output samples per second per channel = output frames per second.
  state.SetItemsProcessed(produced);
}

std::string bench_name(const Conversion& c, EngineKind kind) { return std::string(c.name) + "/" + engine_name(kind); }

// Collects every result's output frames per second, for the ratio table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_ratios(const CollectingReporter& rep) {
  auto rate = [&](const Conversion& c, EngineKind k) {
    auto it = rep.rates.find(bench_name(c, k));
    return it == rep.rates.end() ? 0.0 : it->second;
  };
  const double sse2_macs = pmaddwd_macs_per_second_sse2();
  const double avx2_macs = pmaddwd_macs_per_second_avx2();
  const double avx512_macs = pmaddwd_macs_per_second_avx512();

  std::printf("\n## Output samples per second per channel (millions)\n\n| conversion |");
  for (EngineKind k : kEngines) std::printf(" %s |", engine_name(k));
  std::printf("\n|---|");
  for (size_t i = 0; i < std::size(kEngines); ++i) std::printf("---:|");
  std::printf("\n");
  for (const Conversion& c : kConversions) {
    std::printf("| %s |", c.name);
    for (EngineKind k : kEngines) std::printf(" %.1f |", rate(c, k) / 1e6);
    std::printf("\n");
  }

  std::printf(
      "\n## Ratios (this resampler / peer, same run)\n\n"
      "| conversion | taps | variant | / speexdsp q1 | / libsamplerate | / soxr quick | / fastest peer | "
      "pmaddwd ceiling (M/s) | of ceiling |\n"
      "|---|---:|---|---:|---:|---:|---:|---:|---:|\n");
  for (size_t ci = 0; ci < std::size(kConversions); ++ci) {
    const Conversion& c = kConversions[ci];
    double fastest = 0;
    for (EngineKind p : kPeers) fastest = std::max(fastest, rate(c, p));
    for (EngineKind k :
         {EngineKind::MivoReference, EngineKind::MivoSse2, EngineKind::MivoAvx2, EngineKind::MivoAvx512}) {
      const double r = rate(c, k);
      if (r == 0) continue;
      // Per output frame the core does taps multiply-adds per filtered channel.
      const int filtered = std::min(std::min(c.in_channels, c.out_channels), 2);
      const double macs = k == EngineKind::MivoAvx512 ? avx512_macs : k == EngineKind::MivoAvx2 ? avx2_macs : sse2_macs;
      const double ceiling = macs / (static_cast<double>(kTaps[ci]) * filtered);
      std::printf("| %s | %d | %s | %.2f | %.2f | %.2f | %.2f | %.0f | %.0f%% |\n", c.name, kTaps[ci], engine_name(k),
                  r / rate(c, EngineKind::Speex1), r / rate(c, EngineKind::SrcSincFastest),
                  r / rate(c, EngineKind::SoxrQuick), r / fastest, ceiling / 1e6, 100.0 * r / ceiling);
    }
  }
  std::printf("\npmaddwd multiply-adds per second on one core: SSE2 %.1f G, AVX2 %.1f G, AVX-512 %.1f G\n",
              sse2_macs / 1e9, avx2_macs / 1e9, avx512_macs / 1e9);
  std::printf("pmaddwd alone (independent, no adds): %.2f G instructions per second\n",
              pmaddwd_instructions_per_second() / 1e9);
}

void print_quality() {
  std::printf(
      "\n## Quality (one channel, 1 kHz THD+N at -6 dBFS)\n\n"
      "| conversion | resampler | passband ripple (dB) | stopband attenuation (dB) | THD+N (dB) |\n"
      "|---|---|---:|---:|---:|\n");
  for (const Conversion& c : kConversions) {
    for (EngineKind k :
         {EngineKind::MivoReference, EngineKind::Speex1, EngineKind::SrcSincFastest, EngineKind::SoxrQuick}) {
      const Quality q = measure_quality(k, c);
      std::printf("| %s | %s | %.2f | %.1f | %.1f |\n", c.name,
                  k == EngineKind::MivoReference ? "mivo (every variant)" : engine_name(k), q.ripple_db, q.stopband_db,
                  q.thd_n_db);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int cpu = pin_to_one_cpu();
  if (cpu >= 0)
    std::printf("pinned to CPU %d\n", cpu);
  else
    std::printf("not pinned: figures may mix CPUs\n");
  for (const Conversion& c : kConversions)
    for (EngineKind k : kEngines)
      if (engine_available(k))
        benchmark::RegisterBenchmark(bench_name(c, k).c_str(), [k, &c](benchmark::State& s) {
          run_conversion(s, k, c);
        })->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(reporter);
  print_quality();
  benchmark::Shutdown();
  return 0;
}
