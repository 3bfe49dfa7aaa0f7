// Seeking through each of our filters from the graph's IMediaSeeking, in the platform's graph of
// File Source, parser, Sample Grabbers and Null Renderer.
#include "platform_filter_cases.h"

#include <string>

#include "bounded_calls.h"

using namespace mivo_test;

namespace {

constexpr DWORD kCompleteMs = 20000, kStopMs = 10000;

class PlatformSeeking : public testing::TestWithParam<FilterCase> {};

std::string CaseName(const testing::TestParamInfo<FilterCase>& info) { return info.param.name; }

// After a seek to the middle the parsers restart the segment's times at 0 at the position: the
// WAVE Parser from block 5; the AVI Splitter from frame 4, one frame before it, at a negative
// time. The video filters' pacers restart with the flush, as with a new run.
void ExpectRestartedStream(const FilterCase& c, const std::vector<GrabbedSample>& got) {
  constexpr int kMiddle = kShortMediumSamples / 2;
  if (c.medium == Medium::Wave) {
    ExpectSamples(c.medium, got, ExpectedRun(c, kMiddle, 0));
    return;
  }
  const REFERENCE_TIME frameBefore = SplitterFrameStart(kMiddle - 1) - SplitterFrameStart(kMiddle);
  ExpectSamples(c.medium, got, ExpectedRun(c, kMiddle - 1, frameBefore));
}

}  // namespace

TEST_P(PlatformSeeking, SetPositionsPausedAndRunningRestartsTheStreamThroughTheFilter) {
  ComInit com;
  const FilterCase& c = GetParam();
  const std::wstring path = ShortMediumPath(L"mivo_seek_", c);
  ASSERT_TRUE(WriteShortMedium(c.medium, path));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    ComPtr<IBaseFilter> filter = CreateConfigured(c);
    ASSERT_TRUE(filter);
    PlatformGraph graph;
    graph.after.RecordSamples();
    const char* failedStep = nullptr;
    const HRESULT built = graph.Build(path, c.medium, filter.Get(), &failedStep);
    filter.Reset();
    ASSERT_EQ(built, S_OK) << "failed to " << failedStep;
    IMediaSeeking* seeking = graph.Seeking();

    LONGLONG duration = 0;
    ASSERT_EQ(seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, c.medium == Medium::Wave ? 4000000 : SplitterFrameStart(kShortMediumSamples));
    const LONGLONG middle = duration / 2;

    // Paused: the seek lands before anything runs.
    ASSERT_TRUE(SUCCEEDED(graph.Pause()));
    OAFilterState state = State_Stopped;
    ComPtr<IMediaControl> control;
    graph.Builder()->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress());
    control->GetState(kCompleteMs, &state);
    EXPECT_EQ(state, State_Paused);
    graph.after.ClearSamples();
    LONGLONG position = middle;
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    LONGLONG current = -1;
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, middle);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    EXPECT_EQ(graph.WaitForCompletion(kCompleteMs), S_OK) << "no EC_COMPLETE after the paused seek";
    {
      SCOPED_TRACE("seek while paused");
      ExpectRestartedStream(c, graph.after.Samples());
    }

    // Running (the run has reached its end): the graph flushes and the stream restarts.
    graph.DropEvents();
    graph.after.ClearSamples();
    position = middle;
    ASSERT_EQ(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_EQ(graph.WaitForCompletion(kCompleteMs), S_OK) << "no EC_COMPLETE after the running seek";
    {
      SCOPED_TRACE("seek while running");
      ExpectRestartedStream(c, graph.after.Samples());
    }

    double rate = 0;
    EXPECT_EQ(seeking->SetRate(1.0), S_OK);
    EXPECT_EQ(seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 1.0);

    control.Reset();
    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = graph.Stop(); }, kStopMs, "IMediaControl::Stop");
    EXPECT_EQ(stopped, S_OK);
    graph.Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, PlatformSeeking, testing::ValuesIn(kFilterCases), CaseName);
