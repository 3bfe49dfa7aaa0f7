#include "resample_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace mivo_test {
namespace {

using mivo::DriftCorrection;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr uint32_t kUint32Max = std::numeric_limits<uint32_t>::max();
constexpr int64_t kMaxBuffer = 64 << 20;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct DriftCase {
  int64_t start;
  int64_t streamStart;
  int64_t bytesOut;
  uint32_t outBytesPerSec;
  uint32_t inRate;
  int64_t frames;
};

const DriftCase kDrifts[] = {
    {10000000, 0, 64000, 64000, 44100, 0},  // one second in, one second out
    {10000000, 0, 0, 64000, 44100, 44100},  // nothing out yet: a second behind
    {0, 0, 6400, 64000, 48000, -4800},      // output ahead by 0.1 s
    {0, 0, 32000, 64000, 44100, -22050},    // ahead by half a second
    {30000000, 20000000, 32000, 64000, 8000, 4000},
    {5000000, 0, 0, 64000, 3, 1},                // 1.5 frames, truncated toward zero
    {-5000000, 0, 0, 64000, 3, -1},              // -1.5
    {10000000, 0, 0, 64000, 0, 0},               // zero input rate
    {kInt64Max, 0, 0, 64000, 1, 922337203685},   // far, yet below the saturation
    {kInt64Max, 0, 0, 64000, 2, 1000000000000},  // saturated
    {kInt64Max, kInt64Min, 0, 1, kUint32Max, 1000000000000},
    {kInt64Min, kInt64Max, 0, 1, kUint32Max, -1000000000000},
    {0, 0, kInt64Max, 1, 1, -1000000000000},
};

TEST(ResamplePlan, DriftFrames) {
  for (const DriftCase& c : kDrifts) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " from " << c.streamStart << ", " << c.bytesOut
                                    << " bytes out at " << c.outBytesPerSec << " B/s, input at " << c.inRate << " Hz");
    EXPECT_EQ(mivo::DriftFrames(c.start, c.streamStart, c.bytesOut, c.outBytesPerSec, c.inRate), c.frames);
  }
}

struct CorrectionCase {
  int64_t driftFrames;
  uint32_t inRate;
  DriftCorrection correction;
};

const CorrectionCase kCorrections[] = {
    {0, 44100, DriftCorrection::None},
    {50, 44100, DriftCorrection::None},
    {-50, 44100, DriftCorrection::None},
    {51, 44100, DriftCorrection::Spread},
    {-51, 44100, DriftCorrection::Spread},
    {22050, 44100, DriftCorrection::Spread},  // exactly half a second is still spread
    {22051, 44100, DriftCorrection::InsertSilence},
    {-22051, 44100, DriftCorrection::SkipInput},
    {22050, 44101, DriftCorrection::Spread},  // half of an odd rate rounds down
    {22051, 44101, DriftCorrection::InsertSilence},
    {51, 100, DriftCorrection::InsertSilence},  // no room left for a spread
    {50, 0, DriftCorrection::None},
    {51, 0, DriftCorrection::InsertSilence},
    {-51, 0, DriftCorrection::SkipInput},
    {1000000000000, 48000, DriftCorrection::InsertSilence},
    {-1000000000000, 48000, DriftCorrection::SkipInput},
    {kInt64Max, kUint32Max, DriftCorrection::InsertSilence},
    {kInt64Min, kUint32Max, DriftCorrection::SkipInput},
};

TEST(ResamplePlan, ChooseCorrection) {
  for (const CorrectionCase& c : kCorrections) {
    SCOPED_TRACE(testing::Message() << "drift " << c.driftFrames << " frames at " << c.inRate << " Hz");
    EXPECT_EQ(mivo::ChooseCorrection(c.driftFrames, c.inRate), c.correction);
  }
}

struct SilenceCase {
  int64_t driftBytes;
  int64_t inLength;
  int64_t outSize;
  double byteRatio;
  uint32_t blockAlign;
  int64_t silence;
};

const SilenceCase kSilences[] = {
    {0, 1000, 100000, 1.0, 4, 0},
    {-8, 1000, 100000, 1.0, 4, 0},
    {400, 1000, 100000, 1.0, 0, 0},  // no block size
    {400, 1000, 100000, 1.0, 4, 400},
    {402, 1000, 100000, 1.0, 4, 400},  // down to whole blocks
    // 1400 bytes out fit 1399 exactly (the output rounds half down); one byte less room takes
    // from the silence, then down to whole blocks.
    {400, 1000, 1399, 1.0, 4, 400},
    {400, 1000, 1398, 1.0, 4, 396},
    {4000, 1000, 3000, 1.0, 4, 1996},
    {1000, 1000, 3000, 2.0, 2, 498},
    {1000, 2000, 3000, 2.0, 2, 0},  // the block alone overflows: the input is never cut
    {400, 0, 0, 1.0, 4, 0},
    {400, 1000, 0, 0.0, 4, 400},  // no ratio: no limit
    {400, 1000, 0, -1.0, 4, 400},
    {100000000, 0, 1000000000000, 1.0, 4, kMaxBuffer},
    {100000000, 0, 1000000000000, 1.0, 3, kMaxBuffer - 1},
};

TEST(ResamplePlan, SilenceBytes) {
  for (const SilenceCase& c : kSilences) {
    SCOPED_TRACE(testing::Message() << "drift " << c.driftBytes << " bytes before " << c.inLength << " into "
                                    << c.outSize << " at ratio " << c.byteRatio << ", block " << c.blockAlign);
    EXPECT_EQ(mivo::SilenceBytes(c.driftBytes, c.inLength, c.outSize, c.byteRatio, c.blockAlign), c.silence);
  }
}

struct BoundCase {
  int64_t frames;
  float ratio;
  int64_t bound;
};

const BoundCase kBounds[] = {
    {0, 1.0f, 16}, {1000, 1.0f, 1016}, {1000, 0.5f, 516},          {1001, 0.75f, 766},  // 750.75 truncated
    {3, 2.0f, 22}, {1000, 0.0f, 16},   {16777217, 1.0f, 16777232},                      // 2^24 + 1 is 2^24 in float
};

TEST(ResamplePlan, ResamplerOutputBound) {
  for (const BoundCase& c : kBounds) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at ratio " << c.ratio);
    EXPECT_EQ(mivo::ResamplerOutputBound(c.frames, c.ratio), c.bound);
  }
}

struct FitCase {
  int64_t capacityFrames;
  float ratio;
  int64_t frames;
};

const FitCase kFits[] = {
    {-5, 1.0f, 0},   {0, 1.0f, 0},       {16, 1.0f, 0},  // the margin alone
    {17, 1.0f, 1},   {1016, 1.0f, 1000}, {1016, 0.5f, 2001}, {1016, 2.0f, 500},          {1016, 0.75f, 1334},
    {1016, 0.0f, 0}, {1016, -1.0f, 0},   {1016, kNaN, 0},    {16777232, 1.0f, 16777217},  // the float product lets one
                                                                                          // more frame fit
};

TEST(ResamplePlan, FramesThatFit) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(testing::Message() << c.capacityFrames << " frames of room at ratio " << c.ratio);
    EXPECT_EQ(mivo::FramesThatFit(c.capacityFrames, c.ratio), c.frames);
  }
}

struct BufferCase {
  int64_t inBufferBytes;
  uint32_t inBlockAlign;
  uint32_t inRate;
  uint32_t outBlockAlign;
  uint32_t outRate;
  int64_t bytes;
};

const BufferCase kBuffers[] = {
    {0, 4, 44100, 2, 32000, 192000},  // nothing known of upstream: the floor
    {-5, 4, 44100, 4, 44100, 192000},         {17640, 4, 44100, 2, 32000, 192000},  // 0.1 s of CD audio converts to far
                                                                                    // less
    {192000, 4, 44100, 4, 44100, 192064},  // the channel layer's 16 frames of margin
    {500000, 4, 48000, 4, 24000, 500000},  // room to copy the input unchanged
    {1000000, 2, 8000, 4, 48000, 12000064},   {500000, 0, 48000, 4, 24000, 500000},  // zero block alignments or rates:
                                                                                     // no conversion bound
    {100, 4, 48000, 0, 24000, 192000},        {100, 4, 0, 4, 48000, 192000},        {100, 4, 48000, 4, 0, 192000},
    {1000000, 1, 1000, 8, 96000, kMaxBuffer}, {100000000, 0, 0, 0, 0, kMaxBuffer},
};

TEST(ResamplePlan, OutputBufferBytes) {
  for (const BufferCase& c : kBuffers) {
    SCOPED_TRACE(testing::Message() << c.inBufferBytes << " bytes in, block " << c.inBlockAlign << " at " << c.inRate
                                    << " Hz, to block " << c.outBlockAlign << " at " << c.outRate << " Hz");
    EXPECT_EQ(mivo::OutputBufferBytes(c.inBufferBytes, c.inBlockAlign, c.inRate, c.outBlockAlign, c.outRate), c.bytes);
  }
}

}  // namespace
}  // namespace mivo_test
