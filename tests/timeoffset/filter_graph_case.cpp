// TimeOffset in the platform's graph: filter_graph_test's case of this filter (filter_graph_case.h).
#include "filter_graph_case.h"

#include <mivo/itimeoffsetfilter.h>
#include <mivo/mivo_clsids.h>

using namespace mivo_test;

namespace filter_graph {
namespace {

// Checks what the sink received after the shift of -100 ms. Samples ending at or before zero may
// come first, empty and marked preroll. From the first sample with data on, none may be empty, the
// times must join without gaps, and the joined payloads must equal the input from byte 17640 on.
void ExpectShiftedAndCutAtZero(const Medium& in, const std::vector<ReceivedSample>& samples) {
  // 100 ms of 44.1 kHz stereo 16-bit lie before zero: 17640 bytes.
  const std::vector<uint8_t> expected = BytesOf(in.pcm, 17640);
  std::vector<uint8_t> delivered;
  bool seenData = false;
  REFERENCE_TIME lastStop = 0;
  for (const ReceivedSample& s : samples) {
    ASSERT_EQ(s.timeResult, S_OK);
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
      // The stop given to the cut sample must agree with the shifted start of the next one, and so
      // on down the stream.
      EXPECT_EQ(s.start, lastStop);
    }
    lastStop = s.stop;
    delivered.insert(delivered.end(), s.payload.begin(), s.payload.end());
  }
  EXPECT_TRUE(seenData);
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
  // The input's last stop of 10000000 (one second in 100 ns units) less the 1000000 of the offset.
  EXPECT_EQ(lastStop, 9000000);
}

RegisteredCase registered(GraphCase{"TimeOffset_WaveFileIsShiftedAndCutAtZero",
                                    &CLSID_MivoTimeOffset,
                                    true,
                                    {44100, 2, 1,
                                     [](size_t n) {
                                       std::vector<int16_t> pcm(n);
                                       // The sum stays between -8000 and 8006, so the cast to
                                       // int16_t loses nothing.
                                       for (size_t i = 0; i < n; ++i)
                                         pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.01)) + i % 7);
                                       return pcm;
                                     }},
                                    {},
                                    nullptr,
                                    [](IBaseFilter* f) {
                                      auto control = Control<ITimeOffsetFilter>(f, IID_ITimeOffsetFilter);
                                      ASSERT_TRUE(control);
                                      EXPECT_EQ(control->SetTimeOffset(-1000000), S_OK);
                                    },
                                    nullptr,
                                    ExpectShiftedAndCutAtZero,
                                    nullptr});

}  // namespace
}  // namespace filter_graph
