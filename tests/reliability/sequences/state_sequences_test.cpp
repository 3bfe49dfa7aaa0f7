// The short form of the state sequences: twenty seeded sequences per filter, half of them ending
// in our sink, half in the platform's Sample Grabber and Null Renderer. A failure prints the
// seed and sequence; `state_sequences FILTER --seed S --first I --sequences 1` replays it alone.
#include <gtest/gtest.h>

#include <ostream>

#include "media_types.h"
#include "mivo_module.h"
#include "state_sequence.h"
#include "test_sink.h"
#include "test_source.h"

namespace mivo_test {
inline void PrintTo(const SequenceFilter& f, std::ostream* os) { *os << f.name; }
}  // namespace mivo_test

using namespace mivo_test;

namespace {

constexpr uint64_t kSeed = 16;
constexpr int kSequences = 20;
constexpr DWORD kBoundMs = 30000;

class StateSequences : public testing::TestWithParam<SequenceFilter> {};

TEST_P(StateSequences, EveryCallReturnsNothingIsLeftAndACleanRunDeliversTheStream) {
  ComInit com;
  const SequenceFilter& filter = GetParam();
  StepWatchdog watchdog(kBoundMs, nullptr);
  SequenceFigures figures;
  for (int i = 0; i < kSequences; ++i) {
    std::string failure;
    if (!RunStateSequence(filter, kSeed, i, watchdog, &figures, &failure)) {
      ADD_FAILURE() << failure;
      break;
    }
  }
  EXPECT_EQ(figures.finalRunsGood, kSequences);
  EXPECT_EQ(figures.unloadOk, kSequences);
  // Every kind of step came up, so a regression in any of them shows here.
  for (int k = 0; k < kStepKinds; ++k)
    EXPECT_GT(figures.Steps(static_cast<StepKind>(k)), 0) << StepKindName(static_cast<StepKind>(k));
}

// Found by the sequences: a flush its upstream began and never ended (that pin went away) left
// the input refusing every sample of the next connection.
TEST_P(StateSequences, AFlushLeftOpenEndsWithItsConnection) {
  ComInit com;
  const SequenceFilter& filter = GetParam();
  const CMediaType type = filter.inputTypes()[0];
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, SampleBytes(type)));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  ComPtr<IBaseFilter> instance;
  ASSERT_EQ(CreateBesideExe(*filter.clsid, IID_IBaseFilter, instance.ReleaseAndGetVoidAddress()), S_OK);
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ASSERT_EQ(graph.AddChain(source->Filter(), instance.Get(), L"filter", sink->Filter(), &type), S_OK);
    ComPtr<IPin> in = FindPin(instance.Get(), PINDIR_INPUT, true);
    ASSERT_TRUE(in);
    EXPECT_EQ(source->SendBeginFlush(), S_OK);
    EXPECT_EQ(graph.graph->Disconnect(source->OutputPin()), S_OK);
    EXPECT_EQ(graph.graph->Disconnect(in.Get()), S_OK);
    // A new sink: the old one was left flushing too, and only our filter is under test.
    ComPtr<IPin> out = FindPin(instance.Get(), PINDIR_OUTPUT, true);
    ASSERT_TRUE(out);
    EXPECT_EQ(graph.graph->Disconnect(out.Get()), S_OK);
    EXPECT_EQ(graph.graph->RemoveFilter(sink->Filter()), S_OK);
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    ASSERT_EQ(graph.Add(sink->Filter(), L"new sink"), S_OK);
    ASSERT_EQ(graph.graph->ConnectDirect(source->OutputPin(), in.Get(), &type), S_OK);
    ASSERT_EQ(graph.graph->ConnectDirect(out.Get(), sink->InputPin(), nullptr), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    SampleSpec spec;
    spec.payload.assign(static_cast<size_t>(SampleBytes(type)), 0x5a);
    spec.stop = filter.frameTime;
    spec.discontinuity = true;
    EXPECT_EQ(source->Send(spec), S_OK);
    EXPECT_TRUE(sink->WaitForSamples(1, kBoundMs)) << "the sample sent after reconnecting never arrived";
    EXPECT_EQ(graph.control->Stop(), S_OK);
    in.Reset();
    out.Reset();
    graph.Release();
  }
  instance.Reset();
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

// Found by the sequences: the buffering filters dropped an EndFlush that came after a Stop (their
// delivery queue goes at Stop), so downstream, flushing since the BeginFlush, refused every later
// sample.
TEST_P(StateSequences, AFlushBegunWhileRunningEndsDownstreamAfterAStop) {
  ComInit com;
  const SequenceFilter& filter = GetParam();
  const CMediaType type = filter.inputTypes()[0];
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, SampleBytes(type)));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  ComPtr<IBaseFilter> instance;
  ASSERT_EQ(CreateBesideExe(*filter.clsid, IID_IBaseFilter, instance.ReleaseAndGetVoidAddress()), S_OK);
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ASSERT_EQ(graph.AddChain(source->Filter(), instance.Get(), L"filter", sink->Filter(), &type), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    EXPECT_EQ(source->SendBeginFlush(), S_OK);
    EXPECT_EQ(graph.control->Stop(), S_OK);
    EXPECT_EQ(source->SendEndFlush(), S_OK);
    int begins = 0, ends = 0;
    for (SinkEvent e : sink->Events()) {
      begins += e == SinkEvent::BeginFlush;
      ends += e == SinkEvent::EndFlush;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(graph.control->Run(), S_OK);
    SampleSpec spec;
    spec.payload.assign(static_cast<size_t>(SampleBytes(type)), 0x5a);
    spec.stop = filter.frameTime;
    spec.discontinuity = true;
    EXPECT_EQ(source->Send(spec), S_OK);
    EXPECT_TRUE(sink->WaitForSamples(1, kBoundMs)) << "the sample sent after the flush never arrived";
    EXPECT_EQ(graph.control->Stop(), S_OK);
    graph.Release();
  }
  instance.Reset();
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EachFilter, StateSequences, testing::ValuesIn(SequenceFilters()),
                         [](const testing::TestParamInfo<SequenceFilter>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (*c != '-') name += *c;
                           return name;
                         });

}  // namespace
