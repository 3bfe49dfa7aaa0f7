// The counters among the platform's own filters: File Source, parser, Sample Grabber, our filter,
// Sample Grabber, Null Renderer. What the grabbers saw pass is what the filter must have counted.
#include "platform_filter_cases.h"

#include <mivo/imivostatistics.h>

#include "bounded_calls.h"

using namespace mivo_test;

namespace {

// Upper bounds in milliseconds: the first for a whole run to reach its end, the second for each
// Stop and each seek.
constexpr DWORD kCompleteMs = 20000, kStopMs = 10000;

class PlatformStatistics : public testing::TestWithParam<FilterCase> {};

// Becomes the last part of the test's name, so googletest needs it unique among the cases and made
// of letters, digits and underscores.
std::string CaseName(const testing::TestParamInfo<FilterCase>& info) { return info.param.name; }

}  // namespace

// Plays one short file twice through the same graph and, after each run, compares the filter's
// counters with the samples recorded just before and just after it.
TEST_P(PlatformStatistics, CountWhatTheGrabbersSawPass) {
  ComInit com;
  const FilterCase& c = GetParam();
  const std::wstring path = ShortMediumPath(L"mivo_statistics_", c);
  ASSERT_TRUE(WriteShortMedium(c.medium, path));
  {
    // This scope ends before the file is deleted, so the filter and graph that read it are gone by
    // then.
    ComPtr<IBaseFilter> filter = CreateConfigured(c);
    ASSERT_TRUE(filter);
    ComPtr<IMivoStatistics> statistics;
    ASSERT_EQ(filter.As(IID_IMivoStatistics, &statistics), S_OK);
    PlatformGraph graph;
    graph.before.RecordSamples();
    graph.after.RecordSamples();
    const char* failedStep = nullptr;
    ASSERT_EQ(graph.Build(path, c.medium, filter.Get(), &failedStep), S_OK) << "failed to " << failedStep;

    // Twice: the second run starts from zero again.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "first run" : "second run");
      // Each run is judged alone: samples kept from the first would double the input count, and a
      // leftover completion event could end the second wait early.
      graph.before.ClearSamples();
      graph.after.ClearSamples();
      graph.DropEvents();
      ASSERT_TRUE(SUCCEEDED(graph.Run()));
      EXPECT_EQ(graph.WaitForCompletion(kCompleteMs), S_OK) << "no EC_COMPLETE";
      // A start value that cannot pass for S_OK if Stop never sets it.
      HRESULT stopped = E_PENDING;
      CallBounded([&] { stopped = graph.Stop(); }, kStopMs, "IMediaControl::Stop");
      EXPECT_EQ(stopped, S_OK);
      // Without this the second run would start at the end of the file. The counters are read
      // afterwards, so they must outlast both the stop and the seek.
      CallBounded([&] { graph.SeekToZero(); }, kStopMs, "seeking to zero");

      MIVO_STATISTICS s = {};
      s.cbSize = sizeof s;
      ASSERT_EQ(statistics->GetStatistics(&s), S_OK);
      const std::vector<GrabbedSample> in = graph.before.Samples();
      const std::vector<GrabbedSample> out = graph.after.Samples();
      ASSERT_EQ(in.size(), static_cast<size_t>(kShortMediumSamples));
      EXPECT_EQ(out.size(), ExpectedRun(c, 0, 0).size());

      EXPECT_EQ(s.stream.samplesIn, static_cast<LONGLONG>(in.size()));
      EXPECT_EQ(s.stream.samplesOut, static_cast<LONGLONG>(out.size()));
      LONGLONG bytesIn = 0, bytesOut = 0;
      for (const GrabbedSample& g : in) bytesIn += static_cast<LONGLONG>(g.payload.size());
      for (const GrabbedSample& g : out) bytesOut += static_cast<LONGLONG>(g.payload.size());
      EXPECT_EQ(s.stream.bytesIn, bytesIn);
      EXPECT_EQ(s.stream.bytesOut, bytesOut);
      LONGLONG discontinuities = 0;
      for (const GrabbedSample& g : in) discontinuities += g.discontinuity;
      EXPECT_EQ(s.stream.discontinuities, discontinuities);
      // Guards the out.back() calls below, which are undefined on an empty vector.
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(s.stream.lastTimesIn, DWORD{MIVO_TIME_START | MIVO_TIME_STOP});
      EXPECT_EQ(s.stream.lastStartIn, in.back().start);
      EXPECT_EQ(s.stream.lastStopIn, in.back().stop);
      EXPECT_EQ(s.stream.lastTimesOut, DWORD{MIVO_TIME_START | MIVO_TIME_STOP});
      EXPECT_EQ(s.stream.lastStartOut, out.back().start);
      EXPECT_EQ(s.stream.lastStopOut, out.back().stop);

      // Every sample in is delivered, dropped by the pacer, or the copy of one that is.
      const LONGLONG repeated = s.pacer.framesRepeated;
      // With 10 samples in, 2 repeats and 1 drop, 11 must come out: 10 + 2 = 11 + 1.
      EXPECT_EQ(s.stream.samplesIn + repeated, s.stream.samplesOut + s.stream.notDelivered[MIVO_DROPPED]);
      // Ends before MIVO_DROPPED, the one reason allowed here and already balanced above.
      for (int r = 0; r < MIVO_DROPPED; ++r) EXPECT_EQ(s.stream.notDelivered[r], 0) << "reason " << r;
      EXPECT_EQ(s.buffering.queuedNow, 0);
      if (s.parts & MIVO_PART_PACER) {
        EXPECT_EQ(s.pacer.framesPaced, s.stream.samplesIn);
        EXPECT_EQ(s.pacer.framesDropped, s.stream.notDelivered[MIVO_DROPPED]);
      }
      if (s.parts & MIVO_PART_AUDIO_RESAMPLE) {
        // A frame holds one 16-bit sample per channel, so 160 mono output frames make 320 bytes.
        EXPECT_EQ(s.audioResample.inputFrames * kShortWaveChannels * 2, bytesIn);
        EXPECT_EQ(s.audioResample.outputFrames * 2, bytesOut) << "mono 16-bit out";
      }
      if (s.parts & MIVO_PART_TIME_OFFSET) {
        EXPECT_EQ(s.timeOffset.samplesCut, 0);
        EXPECT_EQ(s.timeOffset.samplesEmptied, 0);
      }
    }
    graph.Release();
  }
  DeleteFileW(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, PlatformStatistics, testing::ValuesIn(kFilterCases), CaseName);
