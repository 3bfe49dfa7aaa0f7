// A real platform graph: File Source (Async) and AVI Splitter, then Mivo VideoBufferFilter, then
// our sink.
#include "video_buffer_test_fixture.h"

#include "avi_file.h"
#include "paced_avi_frames.h"

using namespace mivo_test;

namespace {

// Writes generated YUY2 frames to a temporary AVI file and plays it through the platform's reader
// and splitter into the filter and the test sink. FramesKeptByPacer predicts which frames survive,
// and each delivered sample is checked against that list for its start time and its picture. The
// test then releases everything, deletes the file and asks the module whether it can be unloaded.
constexpr int kWidth = 640, kHeight = 480, kFrames = 20;

}  // namespace

TEST(VideoBufferGraph, AviFramesThroughThePlatformSplitterArrivePacedScaledAndFiltered) {
  ComInit com;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(PatternFrame(kWidth * kHeight * 2, i));
  const std::wstring path = TempFilePath(L"mivo_video_buffer_graph.avi");
  ASSERT_TRUE(WriteYuy2AviFile(path, kWidth, kHeight, 30, 1, frames));

  // The frames the pacer keeps at 15 fps, and their times.
  const std::vector<int> kept = FramesKeptByPacer(kFrames, 15.0);
  // Frames 0, 1 and 2, then 4, 6 and so on to 18: 3 + 8 = 11.
  ASSERT_EQ(kept.size(), 11u);  // 0, 1, 2, then every second frame

  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    IBaseFilter* reader = nullptr;
    IBaseFilter* splitter = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, CLSID_AviSplitter, &reader, &splitter), S_OK);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    CTestSink* sink = CTestSink::Create();
    ASSERT_EQ(graph.Add(filter, L"video buffer"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(splitter, filter), S_OK);
    ASSERT_EQ(graph.Connect(filter, sink), S_OK);

    ASSERT_EQ(graph.control->Run(), S_OK);
    // Stopping earlier would cut the stream short, so Stop waits until the end of stream shows
    // that all frames have gone through.
    ASSERT_TRUE(sink->WaitForEndOfStream(20000)) << "no end of stream";
    ASSERT_EQ(graph.control->Stop(), S_OK);

    const auto samples = sink->Samples();
    ASSERT_EQ(samples.size(), kept.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(samples[i].timeResult, S_OK);
      EXPECT_EQ(samples[i].start, SplitterFrameStart(kept[i]));
      EXPECT_EQ(samples[i].actualLength, static_cast<long>(kOutBytes));
      EXPECT_TRUE(samples[i].payload ==
                  ExpectedOutput(MEDIASUBTYPE_YUY2, kWidth, kHeight, frames[static_cast<size_t>(kept[i])]));
    }
    EXPECT_EQ(sink->EndOfStreamCount(), 1);

    // The graph lets go of its filters first, then the test gives up its own references. One left
    // over would keep the module loaded and fail the check at the end.
    graph.Release();
    reader->Release();
    splitter->Release();
    filter->Release();
    sink->Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
