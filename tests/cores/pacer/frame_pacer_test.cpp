#include "frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace mivo_test {
namespace {

using mivo::FrameDurationForRate;
using mivo::FramePacer;
using mivo::IsUsableFrameRate;
using mivo::SecondsFromReferenceTime;

constexpr int kCap = 30;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

struct PacerCase {
  double rate;
  double inputFps;
  double originSeconds;
  std::vector<int> copies;
};

// Input frame k starts at origin + k / inputFps; the pacer is reset at frame 0.
const PacerCase kSequences[] = {
    {15.0, 30.0, 0.0, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0}},
    {15.0, 30.0, 3600.0, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0}},
    {30.0, 15.0, 0.0, {1, 1, 2, 2, 2, 2}},
    {25.0, 29.97, 0.0, {1, 1, 1, 1, 1, 1, 1, 0, 1}},
    {29.97, 29.97, 0.0, {1, 1, 1, 1, 1, 1, 1, 1}},
    {30.0, 7.5, 0.0, {1, 3, 4, 4, 4}},
};

TEST(FramePacer, FollowsTheTargetRate) {
  // One pacer for all cases: a Reset must leave nothing of the previous run behind.
  FramePacer pacer;
  for (const PacerCase& c : kSequences) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " from " << c.inputFps << " fps, origin " << c.originSeconds
                                    << " s");
    pacer.Reset(c.originSeconds, kCap, c.rate);
    std::vector<int> copies;
    for (size_t k = 0; k < c.copies.size(); ++k) copies.push_back(pacer.CopiesFor(c.originSeconds + k / c.inputFps));
    EXPECT_EQ(copies, c.copies);
  }
}

struct LagCase {
  double lag;
  int copies;
};

// At rate 1 with nothing granted yet, the lag of a frame is its time in seconds exactly.
const LagCase kLags[] = {
    {0.0, 1},
    {-1.1, 1},
    {std::nextafter(-1.1, -kInf), 0},
    {1.1, 1},
    {std::nextafter(1.1, kInf), 1},
    {1.5, 2},
    {std::nextafter(1.5, 0.0), 1},
    {2.5, 3},
    {std::nextafter(2.5, 0.0), 2},
    {29.5, 30},
    {1000.0, kCap},
    {3.0e9, kCap},
    {1.0e300, kCap},
    {kInf, kCap},
    {-1.0e300, 0},
    {-kInf, 0},
    {kNaN, 1},
};

TEST(FramePacer, DeadBandRoundingAndCap) {
  for (const LagCase& c : kLags) {
    SCOPED_TRACE(testing::Message() << "lag " << c.lag);
    FramePacer pacer;
    pacer.Reset(0.0, kCap, 1.0);
    EXPECT_EQ(pacer.CopiesFor(c.lag), c.copies);
  }
}

TEST(FramePacer, CountGrowsByWhatWasGranted) {
  FramePacer pacer;
  pacer.Reset(0.0, kCap, 1.0);
  EXPECT_EQ(pacer.CopiesFor(1000.0), kCap);
  // 30 granted, not 1000: the frame due at 30 s is exactly on time.
  EXPECT_EQ(pacer.CopiesFor(30.0), 1);
  EXPECT_EQ(pacer.CopiesFor(kNaN), 1);
  // The copy granted for the untimed frame counts as well.
  EXPECT_EQ(pacer.CopiesFor(32.0), 1);
  EXPECT_EQ(pacer.CopiesFor(32.0), 1);
  EXPECT_EQ(pacer.CopiesFor(32.0), 0);
}

TEST(FramePacer, CapBoundsAnyLag) {
  FramePacer pacer;
  pacer.Reset(0.0, 0, 1.0);
  EXPECT_EQ(pacer.CopiesFor(0.0), 0);
  pacer.Reset(0.0, -5, 1.0);
  EXPECT_EQ(pacer.CopiesFor(100.0), 0);
  pacer.Reset(0.0, 1000, 1.0);
  EXPECT_EQ(pacer.CopiesFor(5000.0), 1000);
}

TEST(FramePacer, CountBeyond32BitsKeepsPacing) {
  FramePacer pacer;
  pacer.Reset(0.0, kInt32Max, 1.0);
  EXPECT_EQ(pacer.CopiesFor(3.0e9), kInt32Max);
  EXPECT_EQ(pacer.CopiesFor(6.0e9), kInt32Max);
  // 2 * (2^31 - 1) frames granted so far; this frame lies 1705032707 periods after them.
  EXPECT_EQ(pacer.CopiesFor(6.0e9 + 1.0), 1705032707);
}

struct OrderCase {
  const char* wrongOrder;
  double rate;
  double originSeconds;
  std::vector<double> times;
  std::vector<int> copies;
};

// Half-way lags where only the prescribed order, ((t - origin) - emitted / rate) / period,
// gives the listed copies; each case names the order that would get its last frame wrong.
const OrderCase kOrders[] = {
    {"multiplying by the rate", 3.0, 0.0, {0.49999999999999994}, {2}},
    {"multiplying by the rate", 23.976, 0.0, {0.10427093760427093}, {2}},
    {"subtracting the due time at once", 3.0, 0.1, {0.1, 0.9333333333333332}, {1, 2}},
    {"subtracting the due time at once", 3.0, 0.1, {0.7666666666666666, 1.2666666666666666}, {2, 1}},
    {"dividing each term by the period", 3.0, 0.0, {0.0, 1.1666666666666665}, {1, 3}},
    {"multiplying the count by the period", 29.97, 0.0, {3.0 / 29.97, 0.21688355021688357}, {3, 4}},
};

TEST(FramePacer, OrderOfOperationsDecidesHalfWayLags) {
  for (const OrderCase& c : kOrders) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", not " << c.wrongOrder);
    FramePacer pacer;
    pacer.Reset(c.originSeconds, kCap, c.rate);
    std::vector<int> copies;
    for (double t : c.times) copies.push_back(pacer.CopiesFor(t));
    EXPECT_EQ(copies, c.copies);
  }
}

TEST(FramePacer, UnusableRatePassesFramesThrough) {
  const double kRates[] = {0.0, -0.0, -25.0, kInf, -kInf, kNaN, 1.0e-300, 5e-324, 2.0e7};
  const double kTimes[] = {0.0, 0.0, -100.0, 1.0e6, 1.0e6, kNaN, 3.0};
  for (double rate : kRates) {
    SCOPED_TRACE(testing::Message() << "rate " << rate);
    EXPECT_FALSE(IsUsableFrameRate(rate));
    EXPECT_EQ(FrameDurationForRate(rate), 0);
    FramePacer pacer;
    pacer.Reset(0.0, kCap, rate);
    for (double t : kTimes) EXPECT_EQ(pacer.CopiesFor(t), 1);
  }
}

TEST(FramePacer, FrameDurationOfUsableRates) {
  const struct {
    double rate;
    int64_t duration;
  } kDurations[] = {
      {29.97, 333667}, {30.0, 333333},  {25.0, 400000}, {24.0, 416666},
      {15.0, 666666},  {1.0, 10000000}, {1.0e7, 1},     {1.0e-11, 1000000000000000000},
  };
  for (const auto& c : kDurations) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate);
    EXPECT_TRUE(IsUsableFrameRate(c.rate));
    EXPECT_EQ(FrameDurationForRate(c.rate), c.duration);
  }
}

TEST(FramePacer, UnresetPacerPassesFramesThrough) {
  FramePacer pacer;
  EXPECT_EQ(pacer.CopiesFor(0.0), 1);
  EXPECT_EQ(pacer.CopiesFor(-50.0), 1);
}

TEST(FramePacer, SecondsFromReferenceTime) {
  EXPECT_EQ(SecondsFromReferenceTime(0), 0.0);
  EXPECT_EQ(SecondsFromReferenceTime(333667), 0.0333667);
  EXPECT_EQ(SecondsFromReferenceTime(-10000000), -1.0);
  EXPECT_EQ(SecondsFromReferenceTime(36000000000), 3600.0);
}

const double kTargetRates[] = {15.0, 25.0, 29.97, 30.0, 60.0};
const double kInputRates[] = {7.5, 10.0, 23.976, 25.0, 29.97, 30.0, 50.0, 59.94, 120.0};
const int64_t kOrigins[] = {0, 36000000000};
constexpr int kLongRun = 10000;

// Walks every long run: input frame k starts at origin + k * (input frame duration), as a
// splitter stamps it; visit(rate, elapsedSeconds, copies) sees each decision.
template <typename Visit>
void ForEachLongRunFrame(Visit visit) {
  for (double rate : kTargetRates)
    for (double inputFps : kInputRates)
      for (int64_t origin : kOrigins) {
        SCOPED_TRACE(testing::Message() << "rate " << rate << " from " << inputFps << " fps, origin " << origin);
        const int64_t duration = FrameDurationForRate(inputFps);
        const double originSeconds = SecondsFromReferenceTime(origin);
        FramePacer pacer;
        pacer.Reset(originSeconds, kCap, rate);
        for (int64_t k = 0; k < kLongRun; ++k) {
          const double t = SecondsFromReferenceTime(origin + k * duration);
          visit(rate, t - originSeconds, pacer.CopiesFor(t), k);
        }
      }
}

TEST(FramePacer, LongRunStaysWithinOneFrameOfTarget) {
  int64_t emitted = 0;
  ForEachLongRunFrame([&](double rate, double elapsed, int copies, int64_t k) {
    if (k == 0) emitted = 0;
    emitted += copies;
    // Output slots due by this frame's start, counting slot 0, to the nearest slot.
    const int64_t target = static_cast<int64_t>(std::ceil(elapsed * rate - 0.5)) + 1;
    ASSERT_LE(std::llabs(emitted - target), 1) << "at input frame " << k;
  });
}

TEST(FramePacer, LongRunDecisionsAreBitExact) {
  // FNV-1a over every decision of the long runs, as computed by an independent IEEE
  // double model: the native and the Windows builds must both reproduce it.
  uint64_t digest = 14695981039346656037ull;
  ForEachLongRunFrame([&](double, double, int copies, int64_t) {
    digest = (digest ^ static_cast<uint8_t>(copies)) * 1099511628211ull;
  });
  EXPECT_EQ(digest, 0x9cd38d6a8976d015ull);
}

}  // namespace
}  // namespace mivo_test
