#include "pcm_cut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace mivo_test {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

struct BytesBeforeZeroCase {
  int64_t startTime;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  int64_t bytes;
};

const BytesBeforeZeroCase kBytesBeforeZero[] = {
    {-10000000, 176400, 4, 176400},  // one second of 44.1 kHz stereo 16-bit
    {-1, 176400, 4, 0},              // less than one byte
    {-1000, 176400, 4, 16},          // 17.64 bytes: down to whole blocks
    {-1000, 176400, 3, 15},
    {-1000, 176400, 1, 17},
    {-10000000, 0, 4, 0},
    {-10000000, 4294967295u, 65535, 4294967295},  // 65537 blocks exactly
    // The largest time whose product still fits 64 bits, then the first that does not.
    {-52286689551330, 176400, 4, 922337203684},
    {-52286689551331, 176400, 4, kInt64Max},
    {kInt64Min + 1, 1, 1, 922337203685},
    {kInt64Min + 1, 2, 1, kInt64Max},
    {kInt64Min, 1, 1, kInt64Max},  // its negation does not exist
    {kInt64Min, 0, 4, kInt64Max},
};

TEST(PcmCut, BytesBeforeZero) {
  for (const BytesBeforeZeroCase& c : kBytesBeforeZero) {
    SCOPED_TRACE(testing::Message() << "start " << c.startTime << ", " << c.avgBytesPerSec << " B/s, block "
                                    << c.blockAlign);
    EXPECT_EQ(mivo::PcmBytesBeforeZero(c.startTime, c.avgBytesPerSec, c.blockAlign), c.bytes);
  }
}

struct DurationCase {
  int32_t remain;
  uint32_t avgBytesPerSec;
  int64_t stop;
};

const DurationCase kDurations[] = {
    {176400, 176400, 10000000},
    {1, 176400, 56},  // 56.69: truncated
    {0, 44100, 0},
    {2147483647, 1, 21474836470000000},  // the product needs 64 bits
    {2147483647, 4294967295u, 4999999},  // 4999999.998...
    {4294967, 4294967295u, 9999},        // 9999.9999...
};

TEST(PcmCut, DurationOfWhatRemains) {
  for (const DurationCase& c : kDurations) {
    SCOPED_TRACE(testing::Message() << c.remain << " bytes at " << c.avgBytesPerSec << " B/s");
    EXPECT_EQ(mivo::PcmDurationOf(c.remain, c.avgBytesPerSec), c.stop);
  }
}

}  // namespace
}  // namespace mivo_test
