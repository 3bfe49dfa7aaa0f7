// A real platform graph: File Source (Async) and AVI Splitter, then Mivo VideoBufferFilter, then
// our sink.
#include "video_buffer_test_fixture.h"

#include "avi_file.h"
#include "frame_pacer.h"

using namespace mivo_test;

namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 20;

// The splitter stamps frame k of a 30 fps stream at k / 30 s, truncated to 100-ns units.
REFERENCE_TIME FrameStart(int k) { return k * 10000000LL / 30; }

}  // namespace

TEST(VideoBufferGraph, AviFramesThroughThePlatformSplitterArrivePacedScaledAndFiltered) {
  ComInit com;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(PatternFrame(kWidth * kHeight * 2, i));
  const std::wstring path = TempFilePath(L"mivo_video_buffer_graph.avi");
  ASSERT_TRUE(WriteYuy2AviFile(path, kWidth, kHeight, 30, 1, frames));

  std::vector<int> kept;
  FramePacer pacer;
  pacer.Reset(0.0, 30, 15.0);
  for (int k = 0; k < kFrames; ++k) {
    const int n = pacer.CopiesFor(SecondsFromReferenceTime(FrameStart(k)));
    ASSERT_LE(n, 1);
    if (n == 1) kept.push_back(k);
  }
  ASSERT_EQ(kept.size(), 11u);  // 0, 1, 2, then every second frame

  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    IBaseFilter* reader = nullptr;
    IBaseFilter* splitter = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, CLSID_AviSplitter, &reader, &splitter), S_OK);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(MivoCreate(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    CTestSink* sink = CTestSink::Create();
    ASSERT_EQ(graph.Add(filter, L"video buffer"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(splitter, filter), S_OK);
    ASSERT_EQ(graph.Connect(filter, sink), S_OK);

    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(20000)) << "no end of stream";
    ASSERT_EQ(graph.control->Stop(), S_OK);

    const auto samples = sink->Samples();
    ASSERT_EQ(samples.size(), kept.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(samples[i].timeResult, S_OK);
      EXPECT_EQ(samples[i].start, FrameStart(kept[i]));
      EXPECT_EQ(samples[i].actualLength, static_cast<long>(kOutBytes));
      EXPECT_TRUE(samples[i].payload ==
                  ExpectedOutput(MEDIASUBTYPE_YUY2, kWidth, kHeight, frames[static_cast<size_t>(kept[i])]));
    }
    EXPECT_EQ(sink->EndOfStreamCount(), 1);

    graph.Release();
    reader->Release();
    splitter->Release();
    filter->Release();
    sink->Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(MivoCanUnloadNow(), S_OK);
}
