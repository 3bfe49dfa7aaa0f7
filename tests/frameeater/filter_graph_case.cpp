// VideoFrameEater in the platform's graph: filter_graph_test's case of this filter (filter_graph_case.h).
#include "filter_graph_case.h"

#include <mivo/ivideoframeeater.h>
#include <mivo/mivo_clsids.h>

using namespace mivo_test;

namespace filter_graph {
namespace {

// At two bytes a pixel a frame has 32 x 16 x 2 = 1024 bytes, and thirty frames make the one-second
// clip whose duration the seeking check expects.
constexpr int kEaterWidth = 32, kEaterHeight = 16, kEaterFrames = 30;

void ExpectPacedTo15(const Medium& in, const std::vector<ReceivedSample>& samples) {
  // The frames the pacer keeps at 15 fps, and their times.
  const std::vector<int> kept = FramesKeptByPacer(kEaterFrames, 15.0);
  // Frames 0, 1, 2 and then 4, 6 up to 28 make 3 + 13 = 16. Pinning the count keeps an empty or
  // wrong list from the helper from agreeing with an equally wrong output.
  ASSERT_EQ(kept.size(), 16u);  // 0, 1, 2, then every second frame
  ASSERT_EQ(samples.size(), kept.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].timeResult, S_OK);
    // Sample i is input frame kept[i] with its own time: sample 3 is frame 4 and starts where the
    // splitter put frame 4, so a dropped frame does not shift the later ones.
    EXPECT_EQ(samples[i].start, SplitterFrameStart(kept[i]));
    EXPECT_EQ(samples[i].payload, in.frames[static_cast<size_t>(kept[i])]);
    EXPECT_TRUE(samples[i].syncPoint);
  }
}

// Seeking asked of the frame eater is answered by the splitter's pin upstream.
void ExpectSeekingReachesTheSplitter(IBaseFilter* eater) {
  // The splitter frees its pins when taken out of the graph: these go first.
  ComPtr<IPin> eaterIn, splitterOut;
  ASSERT_EQ(eater->FindPin(L"XForm In", eaterIn.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(eaterIn->ConnectedTo(splitterOut.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IMediaSeeking> viaEater, atSplitter;
  ASSERT_EQ(eater->QueryInterface(IID_IMediaSeeking, viaEater.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_EQ(splitterOut.As(IID_IMediaSeeking, &atSplitter), S_OK);
  // The two start out different, so the comparison below cannot hold merely because neither call
  // wrote its value.
  LONGLONG duration = 0, splitterDuration = -1;
  ASSERT_EQ(viaEater->GetDuration(&duration), S_OK);
  ASSERT_EQ(atSplitter->GetDuration(&splitterDuration), S_OK);
  EXPECT_EQ(duration, splitterDuration);
  // The tolerance of 20 units of 100 ns leaves room for frame durations cut to whole units: thirty
  // times 333333 is 9999990.
  EXPECT_NEAR(static_cast<double>(duration), 10000000.0, 20.0);

  // The stop is set through the eater and read back at the splitter's pin, which shows that the
  // request went upstream.
  LONGLONG current = 0, stop = 5000000;
  ASSERT_EQ(viaEater->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
            S_OK);
  LONGLONG splitterStop = 0;
  ASSERT_EQ(atSplitter->GetStopPosition(&splitterStop), S_OK);
  EXPECT_EQ(splitterStop, 5000000);
}

RegisteredCase registered(GraphCase{"VideoFrameEater_AviFramesArePacedTo15AndSeekingReachesTheSplitter",
                                    &CLSID_MivoVideoFrameEater,
                                    false,
                                    {},
                                    {kEaterWidth, kEaterHeight, kEaterFrames,
                                     [](int index) {
                                       std::vector<uint8_t> v(static_cast<size_t>(kEaterWidth * kEaterHeight * 2));
                                       // Thirty successive multiples of 37 all differ modulo 256,
                                       // so no two frames are alike, and i / 97 keeps the bytes
                                       // from repeating every 256.
                                       for (size_t i = 0; i < v.size(); ++i)
                                         v[i] = static_cast<uint8_t>(index * 37 + i * 3 + i / 97);
                                       return v;
                                     }},
                                    nullptr,
                                    [](IBaseFilter* f) {
                                      auto control = Control<IVideoFrameEater>(f, IID_IVideoFrameEater);
                                      ASSERT_TRUE(control);
                                      ASSERT_EQ(control->SetFrameRate(15.0), S_OK);
                                    },
                                    nullptr,
                                    ExpectPacedTo15,
                                    ExpectSeekingReachesTheSplitter});

}  // namespace
}  // namespace filter_graph
