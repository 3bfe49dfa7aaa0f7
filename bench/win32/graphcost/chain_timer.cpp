/*
 * Measures wall time on the performance counter for two things: a whole stream pushed through a
 * filter graph, and bare trips through the memory allocator. TimeChain builds a fresh graph, sends
 * the samples on the calling thread, waits for completion and tears the graph down. Both timers
 * leave set-up outside the measured span and return -1 when a step they check fails.
 */
#include "chain_timer.h"

#include "counting_grabber.h"
#include "mivo_module.h"
#include "test_source.h"

namespace mivo_test {

double Now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

double TimeChain(const ChainStream& stream, IBaseFilter* middle) {
  auto source = ComPtr<CTestSource>::Adopt(
      CTestSource::Create(stream.type, stream.sourceBuffers, static_cast<long>(stream.payload.size())));
  ComPtr<IBaseFilter> renderer;
  if (FAILED(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              renderer.ReleaseAndGetVoidAddress()))) {
    return -1;
  }
  Graph graph;
  ComPtr<IMediaEvent> events;
  HRESULT hr = graph.Create();
  if (SUCCEEDED(hr)) hr = graph.graph.As(IID_IMediaEvent, &events);
  if (SUCCEEDED(hr)) hr = graph.Add(source.Get(), L"source");
  if (SUCCEEDED(hr)) hr = graph.Add(renderer.Get(), L"null renderer");
  if (middle) {
    if (SUCCEEDED(hr)) hr = graph.Add(middle, L"filter");
    // The stream's type is passed only for the source link. None is named behind the filter, whose
    // output may differ, as when 44.1 kHz stereo leaves as 32 kHz mono.
    if (SUCCEEDED(hr)) hr = graph.Connect(source.Get(), middle, &stream.type);
    if (SUCCEEDED(hr)) hr = graph.Connect(middle, renderer.Get());
  } else if (SUCCEEDED(hr)) {
    hr = graph.Connect(source.Get(), renderer.Get(), &stream.type);
  }
  if (SUCCEEDED(hr)) hr = graph.control->Run();
  double seconds = -1;
  if (SUCCEEDED(hr)) {
    SampleSpec spec;
    spec.payload = stream.payload;
    const double t0 = Now();
    for (long k = 0; k < stream.count; ++k) {
      spec.start = k * stream.duration;
      spec.stop = spec.start + stream.duration;
      spec.discontinuity = k == 0;
      source->Send(spec);
    }
    source->SendEndOfStream();
    long code = 0;
    // Any other outcome, such as a timeout after 120 seconds or an abort event, leaves seconds at
    // -1.
    if (events->WaitForCompletion(120000, &code) == S_OK && code == EC_COMPLETE) seconds = Now() - t0;
    graph.control->Stop();
  }
  // The event interface belongs to the graph manager, so this reference is dropped before the
  // graph is released.
  events.Reset();
  graph.Release();
  return seconds;
}

double AllocatorTripSeconds(long bufferBytes, long count) {
  ComPtr<IMemAllocator> allocator;
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                              allocator.ReleaseAndGetVoidAddress()))) {
    return -1;
  }
  ALLOCATOR_PROPERTIES request = {4, bufferBytes, 1, 0}, actual = {};
  if (FAILED(allocator->SetProperties(&request, &actual)) || FAILED(allocator->Commit())) return -1;
  const double t0 = Now();
  for (long k = 0; k < count; ++k) {
    IMediaSample* sample = nullptr;
    // With flags of 0 GetBuffer blocks while no buffer is free. Releasing each sample before the
    // next request keeps the loop from ever waiting.
    if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0)) || !sample) return -1;
    sample->Release();
  }
  const double seconds = Now() - t0;
  allocator->Decommit();
  return seconds;
}

}  // namespace mivo_test
