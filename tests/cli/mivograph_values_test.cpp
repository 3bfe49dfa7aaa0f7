// The text forms mivograph accepts: times with suffixes, priorities by name, rationals, and
// the exact floor(a × b / c) behind every source time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "exact_time.h"
#include "setting_values.h"
#include "sinks.h"

using namespace mivograph;

// A bare number counts units, and the suffixes scale it: 1 ms is 10,000 units and 1 s is
// 10,000,000, so "1.5s" gives 15,000,000. Text finer than one unit is refused, not rounded:
// "0.00001ms" would be 0.1 unit and "1.23456ms" 12,345.6. The last row fails on range, since its
// seconds times 10,000,000 pass 63 bits.
TEST(SettingValues, TimesInUnitsMillisecondsAndSeconds) {
  struct Case {
    const char* text;
    bool ok;
    long long units;
  };
  const Case kCases[] = {
      {"-1000000", true, -1000000},
      {"-100ms", true, -1000000},
      {"1.5s", true, 15000000},
      {"0.0001ms", true, 1},
      {"2.5ms", true, 25000},
      {"+3s", true, 30000000},
      {"0x10", true, 16},
      {"0.00001ms", false, 0},
      {"1.23456ms", false, 0},
      {"12xs", false, 0},
      {"ms", false, 0},
      {"", false, 0},
      {"1e3", false, 0},
      {"- 5", false, 0},
      {"922337203685477s", false, 0},
  };
  for (const Case& c : kCases) {
    mivo::SettingValue v;
    std::string why;
    EXPECT_EQ(ParseSettingValue(mivo::SettingType::Time, c.text, &v, &why), c.ok) << c.text;
    // The value is compared only for accepted text, so the 0 in a refused row is a filler.
    if (c.ok) {
      EXPECT_EQ(v.integer, c.units) << c.text;
    }
  }
}

// A priority may be a name in lower or upper case, with or without the THREAD_PRIORITY_ prefix, or
// a plain number. A switch keeps the number it was given, so "2" stays 2 and does not become 1.
// The two long integers sit at the edges of 32 bits: the lowest value passes, and one past the
// highest is refused.
TEST(SettingValues, PrioritiesSwitchesIntegersAndDoubles) {
  struct Case {
    mivo::SettingType type;
    const char* text;
    bool ok;
    long long integer;
  };
  const Case kCases[] = {
      {mivo::SettingType::Priority, "normal", true, THREAD_PRIORITY_NORMAL},
      {mivo::SettingType::Priority, "ABOVE_NORMAL", true, THREAD_PRIORITY_ABOVE_NORMAL},
      {mivo::SettingType::Priority, "highest", true, THREAD_PRIORITY_HIGHEST},
      {mivo::SettingType::Priority, "THREAD_PRIORITY_TIME_CRITICAL", true, THREAD_PRIORITY_TIME_CRITICAL},
      {mivo::SettingType::Priority, "-2", true, -2},
      {mivo::SettingType::Priority, "urgent", false, 0},
      {mivo::SettingType::Switch, "on", true, 1},
      {mivo::SettingType::Switch, "0", true, 0},
      {mivo::SettingType::Switch, "2", true, 2},
      {mivo::SettingType::Switch, "maybe", false, 0},
      {mivo::SettingType::Integer, "-2147483648", true, INT32_MIN},
      {mivo::SettingType::Integer, "2147483648", false, 0},
      {mivo::SettingType::Integer, "12.5", false, 0},
  };
  for (const Case& c : kCases) {
    mivo::SettingValue v;
    std::string why;
    EXPECT_EQ(ParseSettingValue(c.type, c.text, &v, &why), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v.integer, c.integer) << c.text;
    } else {
      // A refusal must also say why.
      EXPECT_FALSE(why.empty()) << c.text;
    }
  }
  mivo::SettingValue d;
  std::string why;
  EXPECT_TRUE(ParseSettingValue(mivo::SettingType::Double, "29.97", &d, &why));
  EXPECT_EQ(d.real, 29.97);
  // The refused parse must leave d alone, because the next line still formats it as 29.97.
  EXPECT_FALSE(ParseSettingValue(mivo::SettingType::Double, "nan", &d, &why));
  EXPECT_EQ(FormatSettingValue(mivo::SettingType::Double, d), "29.97");
  // One unit is 0.0001 ms, so four decimals show every unit: -1000000 / 10000 = -100.0000.
  EXPECT_EQ(FormatSettingValue(mivo::SettingType::Time, mivo::SettingValue{-1000000, 0}), "-1000000 (-100.0000 ms)");
  EXPECT_EQ(FormatSettingValue(mivo::SettingType::Priority, mivo::SettingValue{2, 0}), "2 (highest)");
}

// Accepted rationals come back in lowest terms: "60/2" is 30/1, and "1.5" is 15/10, thus 3/2.
TEST(ExactTime, RationalsAndMulDivFloor) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t num, den;
  };
  const Case kCases[] = {
      {"30", true, 30, 1},    {"30000/1001", true, 30000, 1001},
      {"1.5", true, 3, 2},    {"0.1", true, 1, 10},
      {"60/2", true, 30, 1},  {"1/0", false, 0, 0},
      {"-1", false, 0, 0},    {"1.", false, 0, 0},
      {"1/2/3", false, 0, 0}, {"29.97", true, 2997, 100},
  };
  for (const Case& c : kCases) {
    Rational r;
    EXPECT_EQ(ParseRational(c.text, &r), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r.num, c.num) << c.text;
      EXPECT_EQ(r.den, c.den) << c.text;
    }
  }
  uint64_t q = 0;
  // This is the start of frame 3 at 30000/1001 frames per second: 10,010,000,000 × 3 / 30000 =
  // 1,001,000 units.
  ASSERT_TRUE(MulDivFloor(10000000ull * 1001, 3, 30000, &q));
  EXPECT_EQ(q, 1001000u);
  // A product past 64 bits still divides exactly: 10^16 × 10^6 / 3000.
  ASSERT_TRUE(MulDivFloor(10000000000000000ull, 1000000ull, 3000, &q));
  EXPECT_EQ(q, 3333333333333333333ull);
  // 2^62 × 8 is 2^65, which no division by 1 brings back into range.
  EXPECT_FALSE(MulDivFloor(1ull << 62, 8, 1, &q)) << "a quotient past 63 bits";
  EXPECT_FALSE(MulDivFloor(1, 1, 0, &q));
}

// A duration in whole units has lost its fraction, so the rate must be recognised: 10,000,000 ×
// 1001 / 30000 is 333,666.67, stored as 333666, and has to give 30000/1001 again. A duration near
// no common rate, such as 123457, gives the plain quotient 10000000/123457.
TEST(Y4mFrameRate, CommonRatesComeBackFromTheirFrameDurations) {
  struct Case {
    long long duration;
    unsigned long long num, den;
  };
  const Case kCases[] = {{333333, 30, 1}, {333666, 30000, 1001}, {400000, 25, 1},           {417083, 24000, 1001},
                         {666666, 15, 1}, {1000000, 10, 1},      {123457, 10000000, 123457}};
  for (const Case& c : kCases) {
    unsigned long long num = 0, den = 0;
    FrameRateOfDuration(c.duration, &num, &den);
    EXPECT_EQ(num, c.num) << c.duration;
    EXPECT_EQ(den, c.den) << c.duration;
  }
}
