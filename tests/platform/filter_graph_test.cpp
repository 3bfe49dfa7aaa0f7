// Each filter in a real platform graph: File Source (Async) and the platform's parser (WAVE Parser
// or AVI Splitter), then the filter, then our sink, run to end of stream. The cases are the
// filters' own (tests/<filter>/filter_graph_case.cpp, filter_graph_case.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bounded_calls.h"
#include "filter_graph_case.h"

using namespace mivo_test;

namespace filter_graph {

// Runs each registered case through a real graph: writes its source file, connects parser, filter
// and sink, plays to the end and hands the received samples to the case's own check. The list is a
// function-local static, so it exists as soon as the first RegisteredCase constructor in another
// source file needs it, whatever the order of static initialization. The suite reads it when
// GoogleTest is initialized in main, after those constructors have run.
std::vector<GraphCase>& GraphCases() {
  static std::vector<GraphCase> cases;
  return cases;
}

}  // namespace filter_graph

using namespace filter_graph;

namespace {

constexpr DWORD kEndOfStreamMs = 20000, kStopMs = 10000;

// GoogleTest accepts only letters, digits and underscores here, and names must be unique. The name
// also goes into the temporary file's name.
std::string CaseName(const testing::TestParamInfo<GraphCase>& info) { return info.param.name; }

bool WriteMedium(const GraphCase& c, const std::wstring& path, Medium* medium) {
  if (c.wave) {
    const WaveFile& w = c.waveFile;
    // Counts single values, not frames: 1 s of 44100 Hz stereo asks for 88200. The data stays in
    // medium for expectSamples to compare with.
    medium->pcm = w.samples(static_cast<size_t>(w.rate * w.channels * w.seconds));
    return WriteWavFile(path, w.rate, w.channels, medium->pcm);
  }
  const AviFile& a = c.aviFile;
  for (int i = 0; i < a.frames; ++i) medium->frames.push_back(a.frame(i));
  return WriteYuy2AviFile(path, a.width, a.height, 30, 1, medium->frames);
}

class FilterGraph : public testing::TestWithParam<GraphCase> {};

}  // namespace

TEST_P(FilterGraph, FileThroughThePlatformParserAndTheFilterReachesOurSink) {
  ComInit com;
  const GraphCase& c = GetParam();
  const std::wstring path = TempFilePath(
      (L"mivo_graph_" + std::wstring(c.name, c.name + strlen(c.name)) + (c.wave ? L".wav" : L".avi")).c_str());
  Medium medium;
  ASSERT_TRUE(WriteMedium(c, path, &medium));
  // Taken before the inner scope, whose end drops the graph and filter references, so the count
  // afterwards must match.
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> reader, parser;
    ASSERT_EQ(graph.AddFileSource(path, c.wave ? CLSID_MivoTestWaveParser : CLSID_AviSplitter,
                                  reader.ReleaseAndGetAddressOf(), parser.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(*c.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    if (c.beforeConnect) {
      // A fatal failure inside a hook leaves only the hook; this wrapper makes it end the test
      // too.
      ASSERT_NO_FATAL_FAILURE(c.beforeConnect(filter.Get()));
    }
    auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    ASSERT_EQ(graph.Add(filter.Get(), L"filter"), S_OK);
    ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(parser.Get(), filter.Get()), S_OK);
    ASSERT_EQ(graph.Connect(filter.Get(), sink.Get()), S_OK);
    if (c.afterConnect) {
      ASSERT_NO_FATAL_FAILURE(c.afterConnect(filter.Get()));
    }

    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(kEndOfStreamMs)) << "no end of stream";
    if (c.atEndOfStream) {
      ASSERT_NO_FATAL_FAILURE(c.atEndOfStream(filter.Get()));
    }
    // A starting value that Stop does not return on success, so the check below fails if the call
    // never stored its result.
    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = graph.control->Stop(); }, kStopMs, "IMediaControl::Stop");
    ASSERT_EQ(stopped, S_OK);

    // Called without a test for empty, so each case has to set it. The graph is stopped by now and
    // no more samples arrive.
    c.expectSamples(medium, sink->Samples());
    EXPECT_EQ(sink->EndOfStreamCount(), 1);
    if (c.afterStop) {
      ASSERT_NO_FATAL_FAILURE(c.afterStop(filter.Get()));
    }
    graph.Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, FilterGraph, testing::ValuesIn(GraphCases()), CaseName);
