// A real platform graph: File Source (Async) and WAVE Parser, then Mivo TimeOffset, then our sink.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <mivo/itimeoffsetfilter.h>

#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"

using namespace mivo_test;

// Writes one second of generated PCM to a temporary WAVE file, plays it through the graph with an
// offset of -100 ms and compares what the sink recorded with the same PCM less its first 100 ms.
// The offset is set after the pins connect and before Run, so it covers the stream from its first
// sample. The samples are examined only after the end of stream and Stop, then references and file
// are released before the leak checks.
TEST(TimeOffsetGraph, WaveFileThroughThePlatformParserIsShiftedAndCutAtZero) {
  ComInit com;
  const int rate = 44100, channels = 2, seconds = 1;
  std::vector<int16_t> pcm(static_cast<size_t>(rate * channels * seconds));
  // The i % 7 term makes close neighbours differ, so a cut misplaced by a few bytes shows up in
  // the comparison. The peak of about 8006 fits in 16 bits.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.01)) + i % 7);
  std::wstring path = TempFilePath(L"mivo_time_offset_graph.wav");
  ASSERT_TRUE(WriteWavFile(path, rate, channels, pcm));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    IBaseFilter* reader = nullptr;
    IBaseFilter* parser = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, CLSID_MivoTestWaveParser, &reader, &parser), S_OK);
    IBaseFilter* offset = nullptr;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoTimeOffset, IID_IBaseFilter, reinterpret_cast<void**>(&offset)), S_OK);
    CTestSink* sink = CTestSink::Create();
    ASSERT_EQ(graph.Add(offset, L"offset"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(parser, offset), S_OK);
    ASSERT_EQ(graph.Connect(offset, sink), S_OK);

    ITimeOffsetFilter* control = nullptr;
    offset->QueryInterface(IID_ITimeOffsetFilter, reinterpret_cast<void**>(&control));
    ASSERT_EQ(control->SetTimeOffset(-1000000), S_OK);
    control->Release();

    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(20000)) << "no end of stream";
    ASSERT_EQ(graph.control->Stop(), S_OK);

    // 100 ms of 44.1 kHz stereo 16-bit lie before zero: 17640 bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    // The PCM holds 44100 * 2 * 2 = 176400 bytes, so 158760 remain after the cut.
    std::vector<uint8_t> expected(bytes + 17640, bytes + pcm.size() * 2);
    std::vector<uint8_t> delivered;
    bool seenData = false;
    REFERENCE_TIME lastStop = 0;
    for (const ReceivedSample& s : sink->Samples()) {
      ASSERT_EQ(s.timeResult, S_OK);
      // Samples wholly before zero still arrive, emptied and marked as preroll. They may only come
      // ahead of the data.
      if (s.actualLength == 0) {
        EXPECT_FALSE(seenData) << "an empty sample after the cut";
        EXPECT_TRUE(s.preroll);
        EXPECT_LE(s.stop, 0);
        continue;
      }
      if (!seenData) {
        EXPECT_EQ(s.start, 0) << "the first sample with data starts at zero";
        EXPECT_FALSE(s.preroll);
        seenData = true;
      } else {
        // Each later sample must start exactly where the one before it stopped, so the cut leaves
        // no gap or overlap in the timeline.
        EXPECT_EQ(s.start, lastStop);
      }
      lastStop = s.stop;
      delivered.insert(delivered.end(), s.payload.begin(), s.payload.end());
    }
    EXPECT_TRUE(seenData);
    EXPECT_EQ(delivered.size(), expected.size());
    EXPECT_TRUE(delivered == expected);
    // One second is 10000000 ticks of 100 ns; less the 1000000 cut off, the stream ends at
    // 9000000.
    EXPECT_EQ(lastStop, 9000000);
    EXPECT_EQ(sink->EndOfStreamCount(), 1);

    // The graph lets go of its filters first, then the raw references held here are given back.
    graph.Release();
    reader->Release();
    parser->Release();
    offset->Release();
    sink->Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
