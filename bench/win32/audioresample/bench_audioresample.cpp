// Real-time factor of Mivo AudioResample in a graph (our source, the filter, our sink, the
// platform's graph manager and allocators) against the bare channel layer on the same blocks,
// in one run. Run: scripts/winerun build/win32/bin/bench_audioresample.exe
#include <cmath>
#include <cstdio>
#include <vector>

#include <mivo/iaudioresample.h>

#include "channel_resampler.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

struct Case {
  const char* name;
  int inRate, inChannels, outRate, outChannels;
};

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

std::vector<uint8_t> Block(size_t frames, int channels, size_t offset) {
  std::vector<uint8_t> bytes(frames * channels * 2);
  auto* v = reinterpret_cast<int16_t*>(bytes.data());
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // offset is the block's first frame in the stream, so the sine runs on without a jump
      // between blocks. Each channel gets its own frequency.
      v[i * channels + c] = static_cast<int16_t>(12000 * std::sin((i + offset) * (0.05 + 0.02 * c)));
    }
  }
  return bytes;
}

// 40 ms blocks, as the platform's WAVE Parser delivers them.
constexpr int kSeconds = 20;
constexpr int kBlocksPerSecond = 25;

// Creating and closing the resampler stay outside the clock. Each block overwrites the same
// output, of which 1920 stereo frames at 48 kHz fill about 3528 samples at 44.1 kHz.
double BareSeconds(const Case& c, const std::vector<std::vector<uint8_t>>& blocks) {
  ChannelResampler* r = channel_resampler_init(c.outChannels, c.inChannels, c.outRate, c.inRate);
  std::vector<int16_t> out(192000);
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  for (const auto& b : blocks) {
    channel_resampler_run(r, out.data(), reinterpret_cast<const int16_t*>(b.data()),
                          static_cast<int>(b.size() / (c.inChannels * 2)));
  }
  QueryPerformanceCounter(&t1);
  channel_resampler_close(r);
  return Seconds(t0, t1);
}

// Returns -1 when the filter cannot be created, connected or run; bytesOut is then left as it was.
double GraphSeconds(const Case& c, const std::vector<std::vector<uint8_t>>& blocks, size_t* bytesOut) {
  CMediaType mt = PcmType(c.inRate, c.inChannels);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt, 2, 65536));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  ComPtr<IBaseFilter> filter;
  if (FAILED(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()))) return -1;
  ComPtr<IAudioResample> control;
  if (FAILED(filter.As(IID_IAudioResample, &control))) return -1;
  // Set before the pins connect, because connecting is when they agree on the media type.
  control->SetOutputFormat(c.outRate, c.outChannels, 16);
  control->SetCompensate(TRUE);
  Graph graph;
  graph.Create();
  graph.Add(source.Get(), L"source");
  graph.Add(filter.Get(), L"resample");
  graph.Add(sink.Get(), L"sink");
  double seconds = -1;
  if (SUCCEEDED(graph.Connect(source.Get(), filter.Get(), &mt)) && SUCCEEDED(graph.Connect(filter.Get(), sink.Get())) &&
      SUCCEEDED(graph.control->Run())) {
    // REFERENCE_TIME counts 100 ns units, so a block lasts 400000, and block 3 runs from 1200000
    // to 1600000.
    const REFERENCE_TIME duration = 10000000 / kBlocksPerSecond;
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    for (size_t k = 0; k < blocks.size(); ++k) {
      SampleSpec spec;
      // This copy of the block falls inside the timed part, so it counts towards the graph's time.
      spec.payload = blocks[k];
      spec.start = static_cast<REFERENCE_TIME>(k) * duration;
      spec.stop = spec.start + duration;
      source->Send(spec);
    }
    QueryPerformanceCounter(&t1);
    seconds = Seconds(t0, t1);
    graph.control->Stop();
    *bytesOut = 0;
    for (const auto& s : sink->Samples()) *bytesOut += s.payload.size();
  }
  graph.Release();
  return seconds;
}

}  // namespace

int main() {
  ComInit com;
  const Case cases[] = {{"44.1 kHz stereo -> 32 kHz mono", 44100, 2, 32000, 1},
                        {"48 kHz stereo -> 44.1 kHz stereo", 48000, 2, 44100, 2}};
  printf("%-34s %14s %14s %8s\n", "conversion", "graph RTF", "bare RTF", "ratio");
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> blocks;
    // 44100 / 25 = 1764 and 48000 / 25 = 1920 frames, both without remainder, so the blocks add up
    // to exactly 20 seconds.
    const size_t frames = static_cast<size_t>(c.inRate / kBlocksPerSecond);
    for (int k = 0; k < kSeconds * kBlocksPerSecond; ++k) blocks.push_back(Block(frames, c.inChannels, k * frames));
    // Best of three for each, interleaved, so both see the same machine.
    double graph = 1e9, bare = 1e9;
    size_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
      const double g = GraphSeconds(c, blocks, &bytes);
      // Skips the -1 of a failed graph. If all three rounds fail, graph stays at 1e9 and its
      // factor prints as 0x.
      if (g > 0 && g < graph) graph = g;
      const double b = BareSeconds(c, blocks);
      if (b < bare) bare = b;
    }
    // With 0.05 s in the graph and 0.02 s bare, the factors are 400x and 1000x and the ratio 0.40;
    // 1 would mean that the graph adds nothing.
    printf("%-34s %13.0fx %13.0fx %7.2f  (%zu bytes out)\n", c.name, kSeconds / graph, kSeconds / bare, bare / graph,
           bytes);
  }
  return 0;
}
