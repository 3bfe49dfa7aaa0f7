// In-graph throughput of Mivo BufferFilter under the platform's graph manager: our source
// sending fixed-size samples on the calling thread, a sink that only counts, with and without
// the filter between them, and a memcpy of the same bytes for scale. One run, ratios only.
#include <cstdio>
#include <cstring>
#include <vector>

#include <mivo/ibufferfilter.h>

#include "counting_sink.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Seconds to push count samples of size bytes from source to sink, with or without the filter.
double TimeGraph(bool withBuffer, long size, long count) {
  CMediaType mt = PcmType(48000, 2);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt, 4, size));
  ComPtr<CCountingSink> sink(new CCountingSink());
  ComPtr<IBaseFilter> buffer;
  Graph graph;
  graph.Create();
  graph.Add(source.Get(), L"source");
  graph.Add(sink.Get(), L"sink");
  if (withBuffer) {
    CreateBesideExe(CLSID_MivoBufferFilter, IID_IBaseFilter, buffer.ReleaseAndGetVoidAddress());
    graph.Add(buffer.Get(), L"buffer");
    graph.Connect(source.Get(), buffer.Get(), &mt);
    graph.Connect(buffer.Get(), sink.Get());
  } else {
    graph.Connect(source.Get(), sink.Get(), &mt);
  }
  graph.control->Run();
  SampleSpec spec;
  spec.payload.assign(static_cast<size_t>(size), 0x5A);
  sink->Expect(count);
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  for (long i = 0; i < count; ++i) {
    spec.start = i * 10000LL;
    spec.stop = spec.start + 10000;
    source->Send(spec);
  }
  WaitForSingleObject(sink->m_hDone, 60000);
  QueryPerformanceCounter(&t1);
  graph.Release();
  return Seconds(t0, t1);
}

double TimeMemcpy(long size, long count) {
  // 64-byte aligned, and 1 KiB apart modulo 4 KiB so source and destination never alias.
  std::vector<unsigned char> block(static_cast<size_t>(size) * 2 + 8192);
  auto base = reinterpret_cast<uintptr_t>(block.data());
  unsigned char* src = reinterpret_cast<unsigned char*>((base + 63) & ~uintptr_t(63));
  unsigned char* dst = src + ((size + 4095) & ~4095) + 1024;
  memset(src, 0x5A, static_cast<size_t>(size));
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  volatile unsigned sink = 0;
  for (long i = 0; i < count; ++i) {
    memcpy(dst, src, static_cast<size_t>(size));
    sink += dst[i % size];
  }
  QueryPerformanceCounter(&t1);
  return Seconds(t0, t1);
}

}  // namespace

int main() {
  ComInit com;
  struct Case {
    const char* name;
    long size, count;
  };
  const Case kCases[] = {{"4 KiB", 4096, 20000}, {"1 MiB", 1 << 20, 400}};
  printf("%-6s %-22s %14s %12s %10s\n", "sample", "path", "samples/s", "MB/s", "vs direct");
  for (const Case& c : kCases) {
    TimeGraph(true, c.size, c.count / 10);  // warm up the module, the graph manager and the heap
    const double direct = TimeGraph(false, c.size, c.count);
    const double buffered = TimeGraph(true, c.size, c.count);
    const double copy = TimeMemcpy(c.size, c.count);
    const double bytes = double(c.size) * c.count;
    const struct {
      const char* path;
      double seconds;
    } rows[] = {{"graph without filter", direct}, {"graph with BufferFilter", buffered}, {"memcpy only", copy}};
    for (const auto& r : rows) {
      printf("%-6s %-22s %14.0f %12.1f %10.2f\n", c.name, r.path, c.count / r.seconds, bytes / r.seconds / 1e6,
             direct / r.seconds);
    }
  }
  return 0;
}
