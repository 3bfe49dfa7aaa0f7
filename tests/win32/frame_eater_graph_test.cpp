// A real platform graph: File Source (Async) and AVI Splitter, then Mivo VideoFrameEater, then our sink.
#include <gtest/gtest.h>

#include <vector>

#include <mivo/ivideoframeeater.h>

#include "avi_file.h"
#include "paced_avi_frames.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"

using namespace mivo_test;

namespace {

// Writes a short AVI file, plays it through the platform's splitter and the frame eater into a
// test sink, and compares what arrives with the frames the pacer should keep. While the stopped
// graph is still connected, it then sends seeking calls to the eater and checks at the splitter's
// pin that they got there. The interfaces are held as raw pointers, so the order of the Release
// calls at the end matters.
constexpr int kWidth = 32, kHeight = 16, kFrames = 30;

// Frame 0 starts with byte 0, frame 1 with 37 and frame 2 with 74. All 30 frames differ in their
// first byte, so a payload identifies its frame.
std::vector<uint8_t> FrameBytes(int index) {
  std::vector<uint8_t> v(static_cast<size_t>(kWidth * kHeight * 2));
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(index * 37 + i * 3 + i / 97);
  return v;
}

}  // namespace

TEST(FrameEaterGraph, AviFramesThroughThePlatformSplitterArePacedTo15AndSeekingReachesTheSplitter) {
  ComInit com;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(FrameBytes(i));
  const std::wstring path = TempFilePath(L"mivo_frame_eater_graph.avi");
  ASSERT_TRUE(WriteYuy2AviFile(path, kWidth, kHeight, 30, 1, frames));

  // The frames the pacer keeps at 15 fps, and their times.
  const std::vector<int> kept = FramesKeptByPacer(kFrames, 15.0);
  ASSERT_EQ(kept.size(), 16u);  // 0, 1, 2, then every second frame

  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    // This and the raw pointers below each own one reference, given back explicitly at the end of
    // the block. A failed ASSERT returns before that.
    IBaseFilter* reader = nullptr;
    IBaseFilter* splitter = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, CLSID_AviSplitter, &reader, &splitter), S_OK);
    IBaseFilter* eater = nullptr;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoFrameEater, IID_IBaseFilter, reinterpret_cast<void**>(&eater)), S_OK);
    CTestSink* sink = CTestSink::Create();
    ASSERT_EQ(graph.Add(eater, L"eater"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(splitter, eater), S_OK);
    ASSERT_EQ(graph.Connect(eater, sink), S_OK);

    IVideoFrameEater* control = nullptr;
    ASSERT_EQ(eater->QueryInterface(IID_IVideoFrameEater, reinterpret_cast<void**>(&control)), S_OK);
    // Set after connecting but before Run, so that the first frame is already paced at 15 fps.
    ASSERT_EQ(control->SetFrameRate(15.0), S_OK);
    control->Release();

    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(20000)) << "no end of stream";
    ASSERT_EQ(graph.control->Stop(), S_OK);

    // A copy taken after Stop; the count is asserted before the loop uses one index for both
    // lists.
    const auto samples = sink->Samples();
    ASSERT_EQ(samples.size(), kept.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(samples[i].timeResult, S_OK);
      EXPECT_EQ(samples[i].start, SplitterFrameStart(kept[i]));
      EXPECT_EQ(samples[i].payload, frames[static_cast<size_t>(kept[i])]);
      EXPECT_TRUE(samples[i].syncPoint);
    }
    EXPECT_EQ(sink->EndOfStreamCount(), 1);

    // Seeking asked of the frame eater is answered by the splitter's pin upstream.
    IPin* splitterOut = nullptr;
    {
      IPin* eaterIn = nullptr;
      ASSERT_EQ(eater->FindPin(L"XForm In", &eaterIn), S_OK);
      ASSERT_EQ(eaterIn->ConnectedTo(&splitterOut), S_OK);
      // Only the splitter's pin is needed from here on; ConnectedTo gave it a reference of its
      // own.
      eaterIn->Release();
    }
    IMediaSeeking* viaEater = nullptr;
    IMediaSeeking* atSplitter = nullptr;
    ASSERT_EQ(eater->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&viaEater)), S_OK);
    ASSERT_EQ(splitterOut->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&atSplitter)), S_OK);
    // Unequal at first, so results that were never written cannot compare as equal.
    LONGLONG duration = 0, splitterDuration = -1;
    ASSERT_EQ(viaEater->GetDuration(&duration), S_OK);
    ASSERT_EQ(atSplitter->GetDuration(&splitterDuration), S_OK);
    EXPECT_EQ(duration, splitterDuration);
    // One second for 30 frames at 30 fps. 20 units leave room for rounded frame times: 30 * 333333
    // is 9999990.
    EXPECT_NEAR(static_cast<double>(duration), 10000000.0, 20.0);

    LONGLONG current = 0, stop = 5000000;
    // Half a second, given to the eater as an absolute stop position and read back from the
    // splitter.
    ASSERT_EQ(viaEater->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    LONGLONG splitterStop = 0;
    ASSERT_EQ(atSplitter->GetStopPosition(&splitterStop), S_OK);
    EXPECT_EQ(splitterStop, 5000000);
    viaEater->Release();
    atSplitter->Release();
    splitterOut->Release();  // the splitter frees its pins when taken out of the graph

    // The graph goes first, taking the filters out while the references held here keep them alive.
    // The releases after it can then destroy them.
    graph.Release();
    reader->Release();
    splitter->Release();
    eater->Release();
    sink->Release();
  }
  // The reader is gone by now and no longer holds the file open.
  DeleteFileW(path.c_str());
  // Succeeds only if the eater and everything it created have been destroyed, so a missing Release
  // above would show up here.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
