// One of our filters between our source and a sink in the platform's graph manager, read through
// IMivoStatistics; shared by the statistics tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <mivo/imivostatistics.h>

#include "bounded_calls.h"
#include "counting_grabber.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

namespace mivo_test {

constexpr DWORD kStatsBound = 10000;  // ms; every wait of these tests fails when it runs out

inline MIVO_STATISTICS ReadStatistics(IMivoStatistics* statistics) {
  MIVO_STATISTICS s = {};
  s.cbSize = sizeof s;
  EXPECT_EQ(statistics->GetStatistics(&s), S_OK);
  return s;
}

inline LONGLONG NotDeliveredTotal(const MIVO_STREAM_STATISTICS& s) {
  LONGLONG total = 0;
  for (LONGLONG n : s.notDelivered) total += n;
  return total;
}

// The stream group as a test expects it; the buffer wait is a duration and checked apart.
struct StreamExpectation {
  LONGLONG samplesIn, samplesOut, bytesIn, bytesOut;
  LONGLONG notDelivered[MIVO_REASON_COUNT];
  LONGLONG discontinuities;
  DWORD lastTimesIn, lastTimesOut;
  LONGLONG lastStartIn, lastStopIn, lastStartOut, lastStopOut;
};

inline void ExpectStream(const MIVO_STREAM_STATISTICS& s, const StreamExpectation& e) {
  EXPECT_EQ(s.samplesIn, e.samplesIn);
  EXPECT_EQ(s.samplesOut, e.samplesOut);
  EXPECT_EQ(s.bytesIn, e.bytesIn);
  EXPECT_EQ(s.bytesOut, e.bytesOut);
  static const char* const kReasons[] = {"not streaming",      "rejected",  "no buffer",
                                         "refused downstream", "discarded", "dropped"};
  static_assert(sizeof(kReasons) / sizeof(kReasons[0]) == MIVO_REASON_COUNT, "a name per reason");
  for (int r = 0; r < MIVO_REASON_COUNT; ++r) EXPECT_EQ(s.notDelivered[r], e.notDelivered[r]) << kReasons[r];
  EXPECT_EQ(s.discontinuities, e.discontinuities);
  EXPECT_EQ(s.lastTimesIn, e.lastTimesIn);
  EXPECT_EQ(s.lastStartIn, e.lastStartIn);
  EXPECT_EQ(s.lastStopIn, e.lastStopIn);
  EXPECT_EQ(s.lastTimesOut, e.lastTimesOut);
  EXPECT_EQ(s.lastStartOut, e.lastStartOut);
  EXPECT_EQ(s.lastStopOut, e.lastStopOut);
  EXPECT_GE(s.bufferWaitTime, 0);
}

// The last sample the sink accepted, as the out-times of the stream group describe it.
inline void ExpectLastOut(const MIVO_STREAM_STATISTICS& s, const ReceivedSample& r) {
  const DWORD flags = r.timeResult == S_OK                 ? (MIVO_TIME_START | MIVO_TIME_STOP)
                      : r.timeResult == VFW_S_NO_STOP_TIME ? MIVO_TIME_START
                                                           : 0;
  EXPECT_EQ(s.lastTimesOut, flags);
  EXPECT_EQ(s.lastStartOut, (flags & MIVO_TIME_START) ? r.start : 0);
  EXPECT_EQ(s.lastStopOut, (flags & MIVO_TIME_STOP) ? r.stop : 0);
}

// The sink is ours (exact control of refusals and blocking) or the platform's Null Renderer.
enum class Sink { Test, NullRenderer };

class StatsGraph {
 public:
  StatsGraph(REFCLSID clsid, const CMediaType& mt, Sink sinkKind = Sink::Test, long sourceBuffers = 4,
             long sourceSize = 65536)
      : type(mt) {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt, sourceBuffers, sourceSize));
    EXPECT_EQ(CreateBesideExe(clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(filter.As(IID_IMivoStatistics, &statistics), S_OK);
    if (sinkKind == Sink::Test) {
      sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
      downstream = ComPtr<IBaseFilter>(sink.Get());
    } else {
      EXPECT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                 downstream.ReleaseAndGetVoidAddress()),
                S_OK);
    }
  }
  ~StatsGraph() {
    CallBounded([this] { graph.Release(); }, kStatsBound, "taking the graph down");
  }
  StatsGraph(const StatsGraph&) = delete;
  StatsGraph& operator=(const StatsGraph&) = delete;

  // After the filter's settings that decide its connection are made.
  HRESULT Connect() {
    HRESULT hr = graph.Create();
    if (SUCCEEDED(hr)) hr = graph.AddChain(source.Get(), filter.Get(), L"filter", downstream.Get(), &type);
    return hr;
  }
  HRESULT Run() {
    return Bounded([this] { return graph.control->Run(); }, "IMediaControl::Run");
  }
  HRESULT Pause() {
    return Bounded([this] { return graph.control->Pause(); }, "IMediaControl::Pause");
  }
  HRESULT Stop() {
    return Bounded([this] { return graph.control->Stop(); }, "IMediaControl::Stop");
  }
  MIVO_STATISTICS Read() { return ReadStatistics(statistics.Get()); }

  // A flush as a seeking source makes it: begin, end, and a new segment.
  void Flush(bool newSegment = false) {
    Bounded([this] { return source->SendBeginFlush(); }, "BeginFlush");
    Bounded([this] { return source->SendEndFlush(); }, "EndFlush");
    if (newSegment) Bounded([this] { return source->SendNewSegment(0, MAXLONGLONG, 1.0); }, "NewSegment");
  }

  ComInit com;
  CMediaType type;
  Graph graph;
  ComPtr<CTestSource> source;
  ComPtr<IBaseFilter> filter;
  ComPtr<IMivoStatistics> statistics;
  ComPtr<CTestSink> sink;  // null with the Null Renderer
  ComPtr<IBaseFilter> downstream;

 private:
  template <typename Call>
  HRESULT Bounded(Call call, const char* what) {
    HRESULT hr = E_PENDING;
    CallBounded([&] { hr = call(); }, kStatsBound, what);
    return hr;
  }
};

// A sample of n bytes with the times given (start only when stop < 0; none when start < 0).
inline SampleSpec Timed(size_t n, REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity = false) {
  SampleSpec spec;
  spec.payload.assign(n, 0x40);
  spec.hasTime = start >= 0;
  spec.hasStop = stop >= 0;
  spec.start = start < 0 ? 0 : start;
  spec.stop = stop < 0 ? 0 : stop;
  spec.discontinuity = discontinuity;
  return spec;
}

// For the video filters: n bytes of mid-grey YUY2.
inline SampleSpec Frame(size_t n, REFERENCE_TIME start, REFERENCE_TIME stop, bool discontinuity = false) {
  SampleSpec spec = Timed(n, start, stop, discontinuity);
  for (size_t i = 0; i < n; ++i) spec.payload[i] = (i % 2) ? 0x80 : 0x60;
  return spec;
}

}  // namespace mivo_test
