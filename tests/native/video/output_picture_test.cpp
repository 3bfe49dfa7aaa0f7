// The video buffer filter's picture work: which headers it takes, the bytes it sizes buffers
// with, that a short frame touches nothing, and that a picture is exactly what the planar
// routines it composes make of it. Every buffer ends against an inaccessible page.
#include "output_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "guarded_buffer.h"
#include "planar.h"

using namespace mivo;

namespace mivo_test {
namespace {

using mivo::InputPicture;
using mivo::kFourccUyvy;
using mivo::kFourccYuy2;
using mivo::kFourccYv12;
using mivo::kOutputFrameBytes;
using mivo::kOutputHeight;
using mivo::kOutputLumaBytes;
using mivo::kOutputWidth;

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr uint32_t kFourccI420 = 0x30323449;

struct HeaderCase {
  int32_t biWidth;
  int32_t biHeight;
  uint32_t biCompression;
  bool accepted;
  int width;  // of the picture read, when accepted
  int height;
};

const HeaderCase kHeaders[] = {
    {320, 240, kFourccYv12, true, 320, 240},
    {640, 480, kFourccUyvy, true, 640, 480},
    {720, -576, kFourccYuy2, true, 720, 576},  // top-down: the height made positive
    {2, 2, kFourccYv12, true, 2, 2},
    {65538, 2, kFourccYv12, true, 65538, 2},  // the scaler's largest side
    {65540, 2, kFourccYv12, false, 0, 0},
    {65536, 21844, kFourccYv12, true, 65536, 21844},  // 4:2:0 bytes just within 32 bits
    {65536, 21846, kFourccYv12, false, 0, 0},
    {65536, 21844, kFourccYuy2, false, 0, 0},  // packed bytes are not
    {32768, 32766, kFourccUyvy, true, 32768, 32766},
    {32768, 32768, kFourccUyvy, false, 0, 0},
    {0, 240, kFourccYv12, false, 0, 0},
    {320, 0, kFourccYuy2, false, 0, 0},
    {-320, 240, kFourccYv12, false, 0, 0},
    {321, 240, kFourccYv12, false, 0, 0},
    {320, 241, kFourccYuy2, false, 0, 0},
    {320, -241, kFourccUyvy, false, 0, 0},
    {320, kInt32Min, kFourccYv12, false, 0, 0},  // no positive height to make of it
    {320, 240, 0, false, 0, 0},                  // BI_RGB
    {320, 240, kFourccI420, false, 0, 0},
};

TEST(OutputPicture, ReadsOnlyHeadersItCanConvertAndScale) {
  for (const HeaderCase& c : kHeaders) {
    SCOPED_TRACE(testing::Message() << c.biWidth << "x" << c.biHeight << " fourcc " << std::hex << c.biCompression);
    InputPicture picture;
    picture.width = -7;  // a refused header leaves the picture as it was
    EXPECT_EQ(mivo::ReadInputPicture(c.biWidth, c.biHeight, c.biCompression, &picture), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(picture.width, c.width);
      EXPECT_EQ(picture.height, c.height);
      EXPECT_EQ(picture.fourcc, c.biCompression);
    } else {
      EXPECT_EQ(picture.width, -7);
    }
  }
}

struct BytesCase {
  InputPicture picture;
  size_t frameBytes;
  size_t convertBytes;
};

const BytesCase kBytes[] = {
    {{320, 240, kFourccYv12}, 115200, 115200},
    {{320, 240, kFourccYuy2}, 153600, 115200},
    {{720, 576, kFourccUyvy}, 829440, 622080},
    {{720, 576, kFourccYv12}, 622080, 622080},
    {{65536, 21844, kFourccYv12}, 2147352576, 2147352576},
    {{32768, 32766, kFourccUyvy}, 2147352576, 1610514432},
    {{}, 0, 0},  // no picture read yet
};

TEST(OutputPicture, ByteCounts) {
  EXPECT_EQ(kOutputFrameBytes, 115200u);
  EXPECT_EQ(kOutputLumaBytes, 76800u);
  for (const BytesCase& c : kBytes) {
    SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height << " fourcc " << std::hex
                                    << c.picture.fourcc);
    EXPECT_EQ(mivo::InputFrameBytes(c.picture), c.frameBytes);
    EXPECT_EQ(mivo::ConvertBufferBytes(c.picture), c.convertBytes);
  }
}

void FillPseudoRandom(uint8_t* p, size_t n, uint32_t seed) {
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    p[i] = static_cast<uint8_t>(seed >> 24);
  }
}

bool AllBytesAre(const GuardedBuffer& b, uint8_t value) {
  for (size_t i = 0; i < b.size(); ++i)
    if (b.data()[i] != value) return false;
  return true;
}

const InputPicture kPictures[] = {
    {320, 240, kFourccYv12}, {720, 576, kFourccYv12}, {176, 144, kFourccYv12},
    {720, 576, kFourccYuy2}, {320, 240, kFourccUyvy}, {2, 2, kFourccUyvy},
};

TEST(OutputPicture, ShortFrameTouchesNothing) {
  for (const InputPicture& p : kPictures) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << " fourcc " << std::hex << p.fourcc);
    const size_t needed = mivo::InputFrameBytes(p);
    GuardedBuffer source(needed - 1);  // one byte short: a read of the whole picture would fault
    GuardedBuffer convert(mivo::ConvertBufferBytes(p), 0xA5);
    GuardedBuffer frame(kOutputFrameBytes, 0x5A);
    for (size_t length : {size_t{0}, size_t{1}, needed - 1}) {
      EXPECT_FALSE(mivo::PrepareOutputPicture(source.data(), length, p, convert.data(), frame.data())) << length;
    }
    EXPECT_TRUE(AllBytesAre(convert, 0xA5));
    EXPECT_TRUE(AllBytesAre(frame, 0x5A));
  }
  GuardedBuffer frame(kOutputFrameBytes, 0x5A);
  uint8_t byte = 0;
  EXPECT_FALSE(mivo::PrepareOutputPicture(&byte, 1, InputPicture{}, nullptr, frame.data()));
  EXPECT_TRUE(AllBytesAre(frame, 0x5A));
}

TEST(OutputPicture, AgreesWithThePlanarRoutines) {
  for (const InputPicture& p : kPictures) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << " fourcc " << std::hex << p.fourcc);
    const size_t needed = mivo::InputFrameBytes(p);
    GuardedBuffer source(needed);
    FillPseudoRandom(source.data(), needed, static_cast<uint32_t>(needed));

    // What the routines make of it, composed here by hand.
    std::vector<uint8_t> planar(source.data(), source.data() + needed);
    if (p.fourcc != kFourccYv12) {
      planar.assign(mivo::ConvertBufferBytes(p), 0);
      if (p.fourcc == kFourccYuy2) Yuy2ToYv12(source.data(), planar.data(), p.width, p.height);
      if (p.fourcc == kFourccUyvy) UyvyToYv12(source.data(), planar.data(), p.width, p.height);
    }
    std::vector<uint8_t> expected(kOutputFrameBytes);
    if (p.width == kOutputWidth && p.height == kOutputHeight) {
      expected = planar;
    } else {
      ScaleYv12(planar.data(), p.width, p.height, expected.data(), kOutputWidth, kOutputHeight);
    }

    // A length beyond the picture is not read past it.
    GuardedBuffer convert(mivo::ConvertBufferBytes(p), 0xA5);
    GuardedBuffer frame(kOutputFrameBytes, 0x5A);
    ASSERT_TRUE(mivo::PrepareOutputPicture(source.data(), needed + 4096, p, convert.data(), frame.data()));
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), kOutputFrameBytes), 0);
    if (p.fourcc == kFourccYv12) {
      EXPECT_TRUE(AllBytesAre(convert, 0xA5));  // planar input needs no conversion
    }

    std::vector<uint8_t> filtered(kOutputFrameBytes);
    Median3x3Luma(frame.data(), filtered.data(), kOutputWidth, kOutputHeight);
    std::memcpy(filtered.data() + kOutputLumaBytes, frame.data() + kOutputLumaBytes,
                kOutputFrameBytes - kOutputLumaBytes);
    GuardedBuffer output(kOutputFrameBytes, 0x33);
    mivo::FilterOutputPicture(frame.data(), output.data());
    EXPECT_EQ(std::memcmp(output.data(), filtered.data(), kOutputFrameBytes), 0);
  }
}

}  // namespace
}  // namespace mivo_test
