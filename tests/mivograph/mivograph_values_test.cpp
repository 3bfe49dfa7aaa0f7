// The text forms mivograph accepts and shows: times with suffixes, priorities by name, rationals,
// the exact floor(a × b / c) behind every source time, media types by name, stream=.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "exact_time.h"
#include "media_format.h"
#include "setting_values.h"
#include "sinks.h"
#include "stream_choice.h"

#include <dvdmedia.h>

using namespace mivograph;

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
    // A refused row's 0 is not compared, so nothing here fixes what the output holds after a
    // failure.
    if (c.ok) {
      EXPECT_EQ(v.integer, c.units) << c.text;
    }
  }
}

// Hex and decimal share one bound: a magnitude beyond 63 bits is refused for either sign, so a
// hex value never wraps (0xFFFFFFFFFFFFFFFF is not -1) and nothing negates the minimum.
TEST(SettingValues, HexAndDecimalOverflowAlike) {
  struct Case {
    mivo::SettingType type;
    const char* text;
    bool ok;
    long long value;
  };
  // The lowest accepted time is -kMax, one above INT64_MIN, which keeps the range symmetric:
  // 0x8000000000000000 is refused with or without a minus sign.
  const long long kMax = INT64_MAX;
  const mivo::SettingType T = mivo::SettingType::Time, I = mivo::SettingType::Integer,
                          S = mivo::SettingType::Switch;
  // The rows sit on both sides of each limit. 922337203685.4775807s times 10,000,000 is exactly
  // kMax, and one more in the last digit is refused. Leading zeros don't count towards overflow,
  // so a 23-digit hex 1 passes. A switch takes a full 32-bit pattern, so 0xFFFFFFFF reads as -1,
  // while an integer refuses 0x80000000 because 2147483648 is above INT32_MAX.
  const Case kCases[] = {
      {T, "9223372036854775807", true, kMax},
      {T, "-9223372036854775807", true, -kMax},
      {T, "9223372036854775808", false, 0},
      {T, "-9223372036854775808", false, 0},
      {T, "0x7FFFFFFFFFFFFFFF", true, kMax},
      {T, "-0x7fffffffffffffff", true, -kMax},
      {T, "+0X1f", true, 31},
      {T, "-0x8000000000000000", false, 0},
      {T, "0x8000000000000000", false, 0},
      {T, "0xFFFFFFFFFFFFFFFF", false, 0},
      {T, "-0xFFFFFFFFFFFFFFFF", false, 0},
      {T, "0x10000000000000000", false, 0},
      {T, "0x00000000000000000000001", true, 1},
      {T, "0x-1", false, 0},
      {T, "0x+1", false, 0},
      {T, "0x 1", false, 0},
      {T, "0x1g", false, 0},
      {T, "0x", false, 0},
      // With a unit the value is decimal, scaled exactly, under the same bound.
      {T, "922337203685.4775807s", true, kMax},
      {T, "922337203685.4775808s", false, 0},
      {T, "922337203685477.5807ms", true, kMax},
      {T, "922337203685477.5808ms", false, 0},
      {T, "-922337203685477.5807ms", true, -kMax},
      {T, "-922337203685477.5808ms", false, 0},
      {T, "0x10ms", false, 0},
      {T, "0x10s", false, 0},
      // Narrower types see the 64-bit value first: a wrapped hex value is not a small one.
      {I, "0x7FFFFFFF", true, INT32_MAX},
      {I, "-0x80000000", true, INT32_MIN},
      {I, "0xFFFFFFFFFFFFFFFF", false, 0},
      {I, "0x80000000", false, 0},
      {S, "0xFFFFFFFF", true, -1},
      {S, "0xFFFFFFFFFFFFFFFF", false, 0},
  };
  for (const Case& c : kCases) {
    mivo::SettingValue v;
    std::string why;
    EXPECT_EQ(ParseSettingValue(c.type, c.text, &v, &why), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v.integer, c.value) << c.text;
    }
    // ParseInt64 must agree with the time parser on text without a unit. Both suffixes, ms and s,
    // contain an 's', so that one search leaves them out. Integer and switch rows stay out because
    // their range is narrower: 0xFFFFFFFF is -1 as a switch but 4294967295 in 64 bits.
    if (c.type == T && std::string(c.text).find('s') == std::string::npos) {
      long long n = 0;
      EXPECT_EQ(ParseInt64(c.text, &n), c.ok) << c.text;
      if (c.ok) {
        EXPECT_EQ(n, c.value) << c.text;
      }
    }
  }
}

TEST(SettingValues, PrioritiesSwitchesIntegersAndDoubles) {
  struct Case {
    mivo::SettingType type;
    const char* text;
    bool ok;
    long long integer;
  };
  // Priority names match in any case, with or without the THREAD_PRIORITY_ prefix, and a plain
  // number works too. A switch keeps the number it was given, so 2 stays 2 and isn't folded to 1.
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
      // A refusal must carry a reason; the test checks that there is one but not its wording.
      EXPECT_FALSE(why.empty()) << c.text;
    }
  }
  mivo::SettingValue d;
  std::string why;
  EXPECT_TRUE(ParseSettingValue(mivo::SettingType::Double, "29.97", &d, &why));
  EXPECT_EQ(d.real, 29.97);
  EXPECT_FALSE(ParseSettingValue(mivo::SettingType::Double, "nan", &d, &why));
  // This reads d after the refused "nan", so it also requires a failed parse to leave the earlier
  // 29.97 in place.
  EXPECT_EQ(FormatSettingValue(mivo::SettingType::Double, d), "29.97");
  // -1000000 units of 100 ns are -100 ms; four decimals of a millisecond are just enough to show a
  // single unit.
  EXPECT_EQ(FormatSettingValue(mivo::SettingType::Time, mivo::SettingValue{-1000000, 0}), "-1000000 (-100.0000 ms)");
  EXPECT_EQ(FormatSettingValue(mivo::SettingType::Priority, mivo::SettingValue{2, 0}), "2 (highest)");
}

TEST(ExactTime, RationalsAndMulDivFloor) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t num, den;
  };
  // Results are in lowest terms: 1.5 is 15/10 and becomes 3/2, and 60/2 becomes 30/1. A decimal is
  // taken literally, so 29.97 is 2997/100 and not 30000/1001.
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
  // The start of frame 3 at 30000/1001 fps: 10,010,000,000 × 3 / 30000 = 1001000 units, or 100.1
  // ms. The ull suffix matters, since the first factor alone is past 32 bits.
  ASSERT_TRUE(MulDivFloor(10000000ull * 1001, 3, 30000, &q));
  EXPECT_EQ(q, 1001000u);
  // A product past 64 bits still divides exactly: 10^16 × 10^6 / 3000.
  ASSERT_TRUE(MulDivFloor(10000000000000000ull, 1000000ull, 3000, &q));
  // The product is 10^22, beyond the 1.8 × 10^19 that 64 bits hold; the remaining third is dropped
  // by the floor.
  EXPECT_EQ(q, 3333333333333333333ull);
  EXPECT_FALSE(MulDivFloor(1ull << 62, 8, 1, &q)) << "a quotient past 63 bits";
  // A zero divisor is reported as failure instead of being divided by.
  EXPECT_FALSE(MulDivFloor(1, 1, 0, &q));
}

TEST(Y4mFrameRate, CommonRatesComeBackFromTheirFrameDurations) {
  struct Case {
    long long duration;
    unsigned long long num, den;
  };
  // Durations are whole 100 ns units with the fraction cut off: 30000/1001 fps lasts 333666.67
  // units and is stored as 333666. A plain inverse of 333333 would give 10000000/333333, so near
  // matches must snap to the common rate. 123457 matches none and keeps its exact inverse.
  const Case kCases[] = {{333333, 30, 1}, {333666, 30000, 1001}, {400000, 25, 1},           {417083, 24000, 1001},
                         {666666, 15, 1}, {1000000, 10, 1},      {123457, 10000000, 123457}};
  for (const Case& c : kCases) {
    unsigned long long num = 0, den = 0;
    FrameRateOfDuration(c.duration, &num, &den);
    EXPECT_EQ(num, c.num) << c.duration;
    EXPECT_EQ(den, c.den) << c.duration;
  }
}

// What the platform's decoders offer, by name rather than by GUID (inspect, errors, the summary).
TEST(MediaTypeNames, CommonSubtypesByName) {
  struct Case {
    GUID subtype;
    const char* name;
  };
  // FOURCC subtypes share everything but Data1, which holds the four characters with the first in
  // the lowest byte: "H264" gives 0x34363248.
  auto fourcc = [](const char* c) {
    GUID g = MEDIASUBTYPE_YUY2;
    g.Data1 = static_cast<DWORD>(c[0]) | c[1] << 8 | c[2] << 16 | static_cast<DWORD>(c[3]) << 24;
    return g;
  };
  const Case kCases[] = {
      {fourcc("I420"), "I420"},          {MEDIASUBTYPE_IYUV, "IYUV"},     {MEDIASUBTYPE_NV12, "NV12"},
      {MEDIASUBTYPE_AYUV, "AYUV"},       {MEDIASUBTYPE_YVYU, "YVYU"},     {MEDIASUBTYPE_YUY2, "YUY2"},
      {MEDIASUBTYPE_UYVY, "UYVY"},       {MEDIASUBTYPE_YV12, "YV12"},     {MEDIASUBTYPE_MJPG, "MJPG"},
      {fourcc("H264"), "H264"},          {MEDIASUBTYPE_dvsd, "dvsd"},     {MEDIASUBTYPE_RGB24, "RGB24"},
      {MEDIASUBTYPE_RGB32, "RGB32"},     {MEDIASUBTYPE_RGB555, "RGB555"}, {MEDIASUBTYPE_RGB565, "RGB565"},
      {MEDIASUBTYPE_ARGB32, "ARGB32"},   {MEDIASUBTYPE_PCM, "PCM"},       {MEDIASUBTYPE_IEEE_FLOAT, "float"},
      {MEDIASUBTYPE_MPEG1AudioPayload, "MPEG1AudioPayload"},              {MEDIASUBTYPE_WAVE, "WAVE"},
      {MEDIASUBTYPE_Avi, "AVI"},         {MEDIASUBTYPE_MPEG2_VIDEO, "MPEG2_VIDEO"},
      {GUID_NULL, "any"},
  };
  for (const Case& c : kCases) EXPECT_EQ(SubtypeName(c.subtype), c.name);
  // Wave format subtypes carry the format tag in Data1 in the same way, so changing that field of
  // PCM makes 0x0055 read as MP3. A tag without a name is shown as its number.
  GUID tag = MEDIASUBTYPE_PCM;
  tag.Data1 = 0x0055;
  EXPECT_EQ(SubtypeName(tag), "MP3");
  tag.Data1 = 0x1234;
  EXPECT_EQ(SubtypeName(tag), "tag 0x1234");
  // RGB24 has a different tail from the FOURCC and wave tag subtypes, so an unknown Data1 here
  // can't be read as either and the whole GUID is printed.
  GUID other = MEDIASUBTYPE_RGB24;
  other.Data1 = 0x12345678;
  EXPECT_EQ(SubtypeName(other), "{12345678-524F-11CE-9F53-0020AF0BA770}");
}

TEST(MediaTypeNames, ExtensibleAudioAndVideoInfo2Formats) {
  WAVEFORMATEXTENSIBLE ext = {};
  ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  ext.Format.nChannels = 6;
  ext.Format.nSamplesPerSec = 48000;
  ext.Format.wBitsPerSample = 32;
  // 22 is the number of bytes WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX. The mask 0x3F sets six
  // bits, one for each channel.
  ext.Format.cbSize = 22;
  ext.dwChannelMask = 0x3F;
  AM_MEDIA_TYPE mt = {};
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_IEEE_FLOAT;
  mt.formattype = FORMAT_WaveFormatEx;
  mt.cbFormat = sizeof ext;
  // The media type only borrows this stack buffer, so it must not be passed to FreeMediaType.
  mt.pbFormat = reinterpret_cast<BYTE*>(&ext);
  EXPECT_EQ(DescribeMediaType(mt), "Audio float 48000 Hz 6 ch 32 bit (WAVEFORMATEXTENSIBLE, channel mask 0x3F)");
  mt.cbFormat = sizeof(WAVEFORMATEX);  // too short to hold the mask: read as the plain header
  // 0xFFFE is WAVE_FORMAT_EXTENSIBLE itself, so "float" has to come from the subtype and not from
  // the tag.
  EXPECT_EQ(DescribeMediaType(mt), "Audio float 48000 Hz 6 ch 32 bit (WAVEFORMATEX tag 0xFFFE)");

  VIDEOINFOHEADER2 vih2 = {};
  vih2.AvgTimePerFrame = 400000;
  vih2.bmiHeader.biWidth = 642;
  vih2.bmiHeader.biHeight = 362;
  // mt is reused from the audio half, so the types, the size and the pointer must all be replaced
  // together. The rate shown is 10,000,000 / 400000 = 25.
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_NV12;
  mt.formattype = FORMAT_VideoInfo2;
  mt.cbFormat = sizeof vih2;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih2);
  EXPECT_EQ(DescribeMediaType(mt), "Video NV12 642x362 25.000 fps (VIDEOINFOHEADER2, AvgTimePerFrame 400000)");
}

TEST(StreamChoice, KindsAndNumbers) {
  StreamChoice c;
  ASSERT_TRUE(ParseStreamChoice("video", &c));
  EXPECT_EQ(c.kind, StreamChoice::Kind::Video);
  ASSERT_TRUE(ParseStreamChoice("Audio", &c));
  EXPECT_EQ(c.kind, StreamChoice::Kind::Audio);
  ASSERT_TRUE(ParseStreamChoice("0", &c));
  EXPECT_EQ(c.kind, StreamChoice::Kind::Index);
  EXPECT_EQ(c.index, 0);
  ASSERT_TRUE(ParseStreamChoice("12", &c));
  EXPECT_EQ(c.index, 12);
  // Only whole words and plain decimal digits count: no sign, fraction, hex or abbreviation.
  // 1234567 would fit an int but is still refused, so the accepted numbers stop somewhere below
  // it.
  for (const char* bad : {"", "-1", "1.5", "v", "first", "0x1", "1234567"}) EXPECT_FALSE(ParseStreamChoice(bad, &c)) << bad;
}
