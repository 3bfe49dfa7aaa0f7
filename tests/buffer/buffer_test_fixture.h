// Our source, Mivo BufferFilter and our sink in the platform's graph manager, shared by the
// buffer filter's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <mivo/ibufferfilter.h>

#include "bounded_calls.h"
#include "filter_chain.h"

namespace mivo_test {

constexpr DWORD kBound = 10000;  // ms; every wait of these tests fails when it runs out
constexpr REFERENCE_TIME kMarkerStart = 999000000;

inline std::vector<uint8_t> Payload(int id, size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(id * 31 + i * 7 + i / 253);
  return v;
}

// Sample number id: payload of n bytes, times id ms to id + 1 ms.
inline SampleSpec Numbered(int id, size_t n = 256) {
  SampleSpec spec;
  spec.payload = Payload(id, n);
  spec.start = id * 10000LL;
  spec.stop = spec.start + 10000;
  return spec;
}

inline int NumberOf(const ReceivedSample& s) { return static_cast<int>(s.start / 10000); }

class BufferGraph : public FilterChain {
 public:
  // bufferCount < 0 leaves the filter's default.
  explicit BufferGraph(const CMediaType& mt, long sourceBuffers = 4, long sourceSize = 65536, LONG bufferCount = -1)
      : FilterChain(mt, CLSID_MivoBufferFilter, sourceBuffers, sourceSize) {
    EXPECT_EQ(filter.As(IID_IBufferFilter, &control), S_OK);
    EXPECT_EQ(filter.As(IID_IBufferFilter2, &control2), S_OK);
    if (bufferCount >= 0) {
      EXPECT_EQ(control->SetBufferCount(bufferCount), S_OK);
    }
    Connect(L"buffer");
    graph.graph.As(IID_IMediaEvent, &events);
  }
  ~BufferGraph() {
    events.Reset();
    CallBounded([this] { graph.Release(); }, kBound, "taking the graph down");
  }
  BufferGraph(const BufferGraph&) = delete;
  BufferGraph& operator=(const BufferGraph&) = delete;

  void Stop() {
    HRESULT hr = E_FAIL;
    CallBounded([&] { hr = graph.control->Stop(); }, kBound, "IMediaControl::Stop");
    EXPECT_EQ(hr, S_OK);
  }

  // Sends a marker behind everything sent so far, waits for it and returns every sample that
  // reached the sink, markers left out.
  std::vector<ReceivedSample> Drain() {
    auto markers = [this] {
      size_t n = 0;
      for (const ReceivedSample& r : sink->Samples()) n += r.start == kMarkerStart;
      return n;
    };
    const size_t markersBefore = markers();
    SampleSpec marker;
    marker.payload = {1};
    marker.start = kMarkerStart;
    marker.stop = kMarkerStart + 1;
    EXPECT_EQ(source->Send(marker), S_OK);
    for (size_t n = 1; markers() == markersBefore; ++n) {
      if (!sink->WaitForSamples(n, kBound)) {
        ADD_FAILURE() << "the marker did not arrive";
        break;
      }
    }
    std::vector<ReceivedSample> got;
    for (ReceivedSample& r : sink->Samples()) {
      if (r.start != kMarkerStart) got.push_back(std::move(r));
    }
    return got;
  }

  // Takes every event the graph has queued and counts those with this code.
  int CountEvents(long code) {
    int n = 0;
    long c;
    LONG_PTR p1, p2;
    while (events && events->GetEvent(&c, &p1, &p2, 0) == S_OK) {
      if (c == code) ++n;
      events->FreeEventParams(c, p1, p2);
    }
    return n;
  }

  ComPtr<IBufferFilter> control;
  ComPtr<IBufferFilter2> control2;
  ComPtr<IMediaEvent> events;
};

}  // namespace mivo_test
