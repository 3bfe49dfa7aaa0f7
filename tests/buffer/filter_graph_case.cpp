// BufferFilter in the platform's graph: filter_graph_test's case of this filter (filter_graph_case.h).
#include "filter_graph_case.h"

#include <mivo/ibufferfilter.h>
#include <mivo/mivo_clsids.h>

using namespace mivo_test;

namespace filter_graph {
namespace {

// Joins the payloads of all samples and compares them with the source as one run of bytes, so the
// check doesn't depend on where one sample ends and the next begins.
void ExpectBytesUnchanged(const Medium& in, const std::vector<ReceivedSample>& samples) {
  const std::vector<uint8_t> expected = BytesOf(in.pcm);
  std::vector<uint8_t> delivered;
  REFERENCE_TIME lastStop = 0;
  for (const ReceivedSample& s : samples) {
    // A fatal failure returns from this function at once, so start and stop are not used for a
    // sample whose times could not be read, and the totals below are skipped.
    ASSERT_EQ(s.timeResult, S_OK);
    EXPECT_EQ(s.start, lastStop) << "times pass through unchanged and contiguous";
    lastStop = s.stop;
    EXPECT_FALSE(s.hasType);
    delivered.insert(delivered.end(), s.payload.begin(), s.payload.end());
  }
  // Compared apart from the bytes, so that a length mismatch prints both counts; the comparison
  // below reports only true or false.
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
  // Two seconds in 100 ns units. As lastStop began at 0 and each start had to equal the stop
  // before it, the samples cover 0 to 2 s without gap or overlap.
  EXPECT_EQ(lastStop, 2 * 10000000LL);
}

RegisteredCase registered(GraphCase{"BufferFilter_WaveFileArrivesByteForByte",
                                    &CLSID_MivoBufferFilter,
                                    true,
                                    {48000, 2, 2,
                                     [](size_t n) {
                                       std::vector<int16_t> pcm(n);
                                       // Values stay within -9000 to 9010, so none overflows 16
                                       // bits. i % 11 is unsigned, so a negative sine term wraps
                                       // in the sum and the cast brings it back: -9000 + 3 ends as
                                       // -8997.
                                       for (size_t i = 0; i < n; ++i)
                                         pcm[i] =
                                             static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.013)) + i % 11);
                                       return pcm;
                                     }},
                                    {},
                                    [](IBaseFilter* f) {
                                      auto control = Control<IBufferFilter>(f, IID_IBufferFilter);
                                      ASSERT_TRUE(control);
                                      // The free count expected after the run, below, must be this
                                      // same number.
                                      ASSERT_EQ(control->SetBufferCount(6), S_OK);
                                    },
                                    nullptr,
                                    [](IBaseFilter* f) {
                                      auto control = Control<IBufferFilter>(f, IID_IBufferFilter);
                                      ASSERT_TRUE(control);
                                      // Starts at 0, so a call that fails without writing it can't
                                      // pass the check for 6.
                                      LONG free = 0;
                                      EXPECT_EQ(control->GetFreeBufferCount(&free), S_OK);
                                      EXPECT_EQ(free, 6) << "nothing left in the queue after end of stream";
                                    },
                                    ExpectBytesUnchanged,
                                    nullptr});

}  // namespace
}  // namespace filter_graph
