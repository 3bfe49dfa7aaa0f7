// Mivo VideoBufferFilter between our source and sink in the platform's graph manager: wall time
// per input frame for YUY2 at 30 fps (half the frames kept at 15 fps), against the sum of the
// picture routines for the same frames called directly in this program.
//
// Buffers for the direct calls are 64-byte aligned and offset from each other by 192 bytes, so
// source and destination are never 4 KiB-aliased.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <mivo/ibufferfilter.h>

#include "frame_pacer.h"
#include "media_types.h"
#include "mivo_module.h"
#include "planar.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo;

using namespace mivo_test;

namespace {

constexpr REFERENCE_TIME k30fps = 333333;
constexpr int kFrames = 300;

double Now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

uint8_t* Aligned(std::vector<uint8_t>& storage, size_t bytes, size_t offset) {
  storage.resize(bytes + 64 + offset);
  auto p = reinterpret_cast<uintptr_t>(storage.data());
  return reinterpret_cast<uint8_t*>(((p + 63) & ~uintptr_t(63)) + offset);
}

std::vector<int> PacedCopies() {
  std::vector<int> copies;
  mivo::FramePacer pacer;
  pacer.Reset(0.0, mivo::kMaxCopies, 15.0);
  for (int k = 0; k < kFrames; ++k) copies.push_back(pacer.CopiesFor(mivo::SecondsFromReferenceTime(k * k30fps)));
  return copies;
}

// Seconds per input frame in the graph, from the first send to end of stream at the sink.
double GraphSecondsPerFrame(int w, int h, const std::vector<uint8_t>& frame) {
  CMediaType type = VideoType(MEDIASUBTYPE_YUY2, w, h, k30fps);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, static_cast<long>(frame.size())));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  ComPtr<IBaseFilter> filter;
  if (CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()) != S_OK)
    return -1;
  Graph graph;
  double result = -1;
  if (graph.Create() == S_OK) {
    graph.Add(source.Get(), L"source");
    graph.Add(filter.Get(), L"video buffer");
    graph.Add(sink.Get(), L"sink");
    if (graph.Connect(source.Get(), filter.Get(), &type) == S_OK && graph.Connect(filter.Get(), sink.Get()) == S_OK &&
        graph.control->Run() == S_OK) {
      SampleSpec spec;
      spec.payload = frame;
      const double t0 = Now();
      for (int k = 0; k < kFrames; ++k) {
        spec.start = k * k30fps;
        spec.stop = spec.start + k30fps;
        source->Send(spec);
      }
      source->SendEndOfStream();
      if (sink->WaitForEndOfStream(60000)) result = (Now() - t0) / kFrames;
      graph.control->Stop();
    }
  }
  graph.Release();
  return result;
}

// The routines one input frame costs: conversion and scaling once per kept frame, then per copy
// the median and the chroma copy.
double KernelSecondsPerFrame(int w, int h, const std::vector<uint8_t>& frame, const std::vector<int>& copies) {
  std::vector<uint8_t> a, b, c, d;
  uint8_t* src = Aligned(a, frame.size(), 0);
  uint8_t* convert = Aligned(b, Yv12PictureBytes(w, h), 192);
  uint8_t* scaled = Aligned(c, 115200, 384);
  uint8_t* out = Aligned(d, 115200, 576);
  memcpy(src, frame.data(), frame.size());
  const double t0 = Now();
  for (int n : copies) {
    if (n <= 0) continue;
    Yuy2ToYv12(src, 2 * w, convert, w, h);
    ScaleYv12(PackedYv12(convert, w, h), w, h, scaled, 320, 240);
    for (int i = 0; i < n; ++i) {
      Median3x3Luma(scaled, out, 320, 240);
      memcpy(out + 76800, scaled + 76800, 38400);
    }
  }
  return (Now() - t0) / static_cast<double>(copies.size());
}

}  // namespace

int main() {
  ComInit com;
  const std::vector<int> copies = PacedCopies();
  printf("size        graph us/frame  kernels us/frame  ratio\n");
  const int sizes[][2] = {{640, 480}, {1920, 1080}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> frame(PackedFrameBytes(s[0], s[1]));
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 1280);
    GraphSecondsPerFrame(s[0], s[1], frame);  // warm-up: module load, first allocations
    const double graph = GraphSecondsPerFrame(s[0], s[1], frame);
    const double kernels = KernelSecondsPerFrame(s[0], s[1], frame, copies);
    printf("%4dx%-5d  %14.1f  %16.1f  %5.2f\n", s[0], s[1], graph * 1e6, kernels * 1e6, graph / kernels);
  }
  return 0;
}
