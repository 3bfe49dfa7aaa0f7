// VideoBufferFilter in the platform's graph: filter_graph_test's case of this filter (filter_graph_case.h).
#include "filter_graph_case.h"

#include <mivo/mivo_clsids.h>

using namespace mivo_test;

namespace filter_graph {
namespace {

constexpr int kVideoBufferWidth = 640, kVideoBufferHeight = 480, kVideoBufferFrames = 20;

void ExpectPacedScaledAndFiltered(const Medium& in, const std::vector<ReceivedSample>& samples) {
  // The frames the pacer keeps at 15 fps, and their times.
  const std::vector<int> kept = FramesKeptByPacer(kVideoBufferFrames, 15.0);
  ASSERT_EQ(kept.size(), 11u);  // 0, 1, 2, then every second frame
  ASSERT_EQ(samples.size(), kept.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].timeResult, S_OK);
    EXPECT_EQ(samples[i].start, SplitterFrameStart(kept[i]));
    EXPECT_EQ(samples[i].actualLength, static_cast<long>(kOutBytes));
    EXPECT_TRUE(samples[i].payload == ExpectedOutput(MEDIASUBTYPE_YUY2, kVideoBufferWidth, kVideoBufferHeight,
                                                     in.frames[static_cast<size_t>(kept[i])]));
  }
}

RegisteredCase registered(GraphCase{
    "VideoBufferFilter_AviFramesArrivePacedScaledAndFiltered",
    &CLSID_MivoVideoBufferFilter,
    false,
    {},
    {kVideoBufferWidth, kVideoBufferHeight, kVideoBufferFrames,
     [](int index) { return PatternFrame(kVideoBufferWidth * kVideoBufferHeight * 2, index); }},
    nullptr,
    nullptr,
    nullptr,
    ExpectPacedScaledAndFiltered,
    nullptr});

}  // namespace
}  // namespace filter_graph
