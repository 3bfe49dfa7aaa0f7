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
// Planar 4:2:0 with U stored before V, the reverse of YV12. It has the same byte count, so size
// checks could not tell the two apart; the reader has to refuse it by its code, or the chroma
// planes would be exchanged.
constexpr uint32_t kFourccI420 = 0x30323449;

// One bitmap header and what reading it must give. A negative biHeight is legal in a bitmap header
// and means the rows run top-down. Refused cases carry 0 for width and height, which the test does
// not compare.
struct HeaderCase {
  int32_t biWidth;
  int32_t biHeight;
  uint32_t biCompression;
  bool accepted;
  int width;  // of the picture read, when accepted
  int height;
};

// The upper limit is a signed 32-bit byte count, taken over the format's own size. 65536 x 21844 x
// 3/2 = 2147352576 fits under 2147483647 and 65536 x 21846 x 3/2 = 2147549184 does not. At two
// bytes a pixel 32768 x 32766 gives that same 2147352576, while 32768 x 32768 gives 2147483648,
// one too many.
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

// Runs both outcomes through one loop: an accepted header must fill width, height and fourcc, a
// refused one must return false without writing the width. The fourcc is traced in hex so that a
// failure can be matched to its table row.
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

// frameBytes is what a sample of the picture occupies; convertBytes is the YV12 size of the same
// picture. For YV12 input the two are equal, and for the packed formats the second is three
// quarters of the first.
struct BytesCase {
  int width, height;
  uint32_t fourcc;
  size_t frameBytes;
  size_t convertBytes;
};

// For 720 x 576, 414720 pixels take 829440 bytes packed at two bytes each and 622080 as YV12 at
// one and a half. The last two rows sit at the edge of a signed 32-bit count, so arithmetic that
// overflows on the way would show here.
const BytesCase kBytes[] = {
    {320, 240, kFourccYv12, 115200, 115200},
    {320, 240, kFourccYuy2, 153600, 115200},
    {720, 576, kFourccUyvy, 829440, 622080},
    {720, 576, kFourccYv12, 622080, 622080},
    {65536, 21844, kFourccYv12, 2147352576, 2147352576},
    {32768, 32766, kFourccUyvy, 2147352576, 1610514432},
};

// The literal output sizes pin the constants: 76800 luma bytes plus two chroma planes of a quarter
// of that each make 115200. The reading is an ASSERT because the byte counts below it mean nothing
// without a picture.
TEST(OutputPicture, ByteCounts) {
  EXPECT_EQ(kOutputFrameBytes, 115200u);
  EXPECT_EQ(kOutputLumaBytes, 76800u);
  for (const BytesCase& c : kBytes) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fourcc " << std::hex << c.fourcc);
    InputPicture picture;
    ASSERT_TRUE(mivo::ReadInputPicture(c.width, c.height, c.fourcc, &picture));
    EXPECT_EQ(mivo::InputFrameBytes(picture), c.frameBytes);
    EXPECT_EQ(mivo::ConvertBufferBytes(picture), c.convertBytes);
  }
  // A default-constructed picture must give zero sizes, not sizes computed from leftover or
  // placeholder fields.
  const InputPicture none;  // no picture read yet
  EXPECT_EQ(mivo::InputFrameBytes(none), 0u);
  EXPECT_EQ(mivo::ConvertBufferBytes(none), 0u);
}

// How a format block's rows are read: where its planes start, their strides, the picture seen.
struct LayoutCase {
  const char* name;
  // Listed as width, height, fourcc, stated image size, then the source rectangle's left, top,
  // right and bottom. Values left out are zero, which the cases use for a size not stated and for
  // no rectangle.
  mivo::VideoFormat format;
  bool accepted;
  int width, height;  // the visible picture
  // Byte position of the first visible pixel in each plane, in the order Y, V, U, so it includes
  // any crop. With rows of 704 and a crop at 32,4 the luma starts at 4 * 704 + 32; the chroma
  // planes move by half as much in both directions, 2 rows of 352 and 16 bytes. Packed formats use
  // the first entry only.
  size_t offset[3];
  // Bytes from one row to the next, not pixels: 656 pixels of YUY2 make a stride of 1312. For YV12
  // the chroma rows are padded on their own, so their stride need not be half the luma stride: 642
  // pixels give 644 and 324.
  int stride[3];
  // Size of the whole block, padding and cropped rows included. The 640x476 picture cut out of
  // 704x480 still needs 506880 bytes.
  size_t frameBytes;
};

// clang-format off
const LayoutCase kLayouts[] = {
    // Decoders pad each plane's rows to 4 bytes and keep biWidth the picture's width.
    {"YV12 642x362, rows padded (644, 324)", {642, 362, kFourccYv12, 350416}, true, 642, 362, {0, 233128, 291772}, {644, 324, 324}, 350416},
    {"YV12 854x480, chroma 427 in 428", {854, 480, kFourccYv12, 616320}, true, 854, 480, {0, 410880, 513600}, {856, 428, 428}, 616320},
    {"YV12 1366x768, 1368 and 684", {1366, 768, kFourccYv12, 1575936}, true, 1366, 768, {0, 1050624, 1313280}, {1368, 684, 684}, 1575936},
    {"YV12 642x362 with no gap", {642, 362, kFourccYv12, 348606}, true, 642, 362, {0, 232404, 290505}, {642, 321, 321}, 348606},
    {"YV12 642x362, size not stated", {642, 362, kFourccYv12, 0}, true, 642, 362, {0, 232404, 290505}, {642, 321, 321}, 348606},
    {"YV12 640x480: padded and unpadded the same", {640, 480, kFourccYv12, 460800}, true, 640, 480, {0, 307200, 384000}, {640, 320, 320}, 460800},
    {"YUY2 642x362: 1284-byte rows need no padding", {642, 362, kFourccYuy2, 464808}, true, 642, 362, {0, 0, 0}, {1284, 0, 0}, 464808},
    // biWidth the stride, rcSource the picture.
    {"YV12 rows of 704, picture 640x480", {704, 480, kFourccYv12, 506880, 0, 0, 640, 480}, true, 640, 480, {0, 337920, 422400}, {704, 352, 352}, 506880},
    {"YV12 rows of 704, picture 640x476 at 32,4", {704, 480, kFourccYv12, 0, 32, 4, 672, 480}, true, 640, 476, {4 * 704 + 32, 337920 + 2 * 352 + 16, 422400 + 2 * 352 + 16}, {704, 352, 352}, 506880},
    {"YUY2 rows of 656 pixels, picture 642x362", {656, 362, kFourccYuy2, 474944, 0, 0, 642, 362}, true, 642, 362, {0, 0, 0}, {1312, 0, 0}, 474944},
    {"UYVY rows of 720, picture 704x572 at 8,2", {720, -576, kFourccUyvy, 0, 8, 2, 712, 574}, true, 704, 572, {2 * 1440 + 16, 0, 0}, {1440, 0, 0}, 829440},
    {"YV12 rcSource the whole picture", {320, 240, kFourccYv12, 115200, 0, 0, 320, 240}, true, 320, 240, {0, 76800, 96000}, {320, 160, 160}, 115200},
    {"YV12 rcSource empty but not zero", {320, 240, kFourccYv12, 115200, 10, 10, 10, 200}, true, 320, 240, {0, 76800, 96000}, {320, 160, 160}, 115200},
    // Layouts the block does not explain.
    {"YV12 642x362, a size matching neither", {642, 362, kFourccYv12, 350000}, false, 0, 0, {}, {}, 0},
    {"YV12 642x362, a size too small", {642, 362, kFourccYv12, 300000}, false, 0, 0, {}, {}, 0},
    {"YV12 642x362, a size one byte larger", {642, 362, kFourccYv12, 350417}, false, 0, 0, {}, {}, 0},
    {"YUY2 320x240, a size too large", {320, 240, kFourccYuy2, 153604}, false, 0, 0, {}, {}, 0},
    {"rcSource wider than the rows", {640, 480, kFourccYv12, 0, 0, 0, 642, 480}, false, 0, 0, {}, {}, 0},
    {"rcSource below the rows", {640, 480, kFourccYv12, 0, 0, 2, 640, 482}, false, 0, 0, {}, {}, 0},
    {"rcSource at a negative left", {640, 480, kFourccYv12, 0, -2, 0, 630, 480}, false, 0, 0, {}, {}, 0},
    {"rcSource at an odd left", {704, 480, kFourccYv12, 0, 1, 0, 641, 480}, false, 0, 0, {}, {}, 0},
    {"rcSource at an odd top", {704, 480, kFourccYuy2, 0, 0, 1, 640, 481}, false, 0, 0, {}, {}, 0},
    {"rcSource of an odd width", {704, 480, kFourccYv12, 0, 0, 0, 641, 480}, false, 0, 0, {}, {}, 0},
    {"rows of an odd width", {641, 480, kFourccYv12, 0, 0, 0, 640, 480}, false, 0, 0, {}, {}, 0},
};
// clang-format on

TEST(OutputPicture, ReadsTheLayoutTheFormatStatesAndRefusesOneItCannotExplain) {
  // A stated size selects between rows padded to 4 bytes and rows with no gap. For 642x362 padded
  // rows give 644 * 362 + 2 * 324 * 181 = 350416 and tight rows give 348606; other sizes must be
  // refused, even 350417, because the plane positions would be a guess.
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    InputPicture picture;
    // A value no reading can produce, so a write to the width on refusal is noticed.
    picture.width = -7;
    ASSERT_EQ(mivo::ReadInputLayout(c.format, &picture), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(picture.width, -7);
      continue;
    }
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.fourcc, c.format.biCompression);
    EXPECT_EQ(picture.frameBytes, c.frameBytes);
    // A packed format has a single plane, so the second and third entries are not compared for it.
    const int planes = c.format.biCompression == kFourccYv12 ? 3 : 1;
    for (int i = 0; i < planes; ++i) {
      EXPECT_EQ(picture.offset[i], c.offset[i]) << "plane " << i;
      EXPECT_EQ(picture.stride[i], c.stride[i]) << "plane " << i;
    }
  }
}

// A linear congruential generator whose 32-bit arithmetic wraps by design. The top byte is taken
// because the low bits of such a generator repeat after short periods. The same seed gives the
// same bytes, so a failure can be repeated.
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

// kPictures calls this while globals are being initialized, before a test body runs, hence an
// EXPECT on the reading and not an ASSERT, which cannot be used in a function that returns a
// value.
InputPicture Picture(int w, int h, uint32_t fourcc) {
  InputPicture p;
  EXPECT_TRUE(mivo::ReadInputPicture(w, h, fourcc, &p));
  return p;
}

// Mixes planar and packed input with pictures to shrink (720x576) and to enlarge (176x144 and
// 2x2), plus 320x240, whose YV12 size equals the output frame's 115200 bytes.
const InputPicture kPictures[] = {
    Picture(320, 240, kFourccYv12), Picture(720, 576, kFourccYv12), Picture(176, 144, kFourccYv12),
    Picture(720, 576, kFourccYuy2), Picture(320, 240, kFourccUyvy), Picture(2, 2, kFourccUyvy),
};

// The length must be checked before the first read or write. A partial conversion that fails later
// would leave changed bytes in one of the two destination buffers, which are filled with known
// values for that reason.
TEST(OutputPicture, ShortFrameTouchesNothing) {
  for (const InputPicture& p : kPictures) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << " fourcc " << std::hex << p.fourcc);
    const size_t needed = mivo::InputFrameBytes(p);
    GuardedBuffer source(needed - 1);  // one byte short: a read of the whole picture would fault
    GuardedBuffer convert(mivo::ConvertBufferBytes(p), 0xA5);
    GuardedBuffer frame(kOutputFrameBytes, 0x5A);
    // Empty, nearly empty and one byte short. For the 2x2 UYVY picture, which needs 8 bytes, these
    // are 0, 1 and 7.
    for (size_t length : {size_t{0}, size_t{1}, needed - 1}) {
      EXPECT_FALSE(mivo::PrepareOutputPicture(source.data(), length, p, convert.data(), frame.data())) << length;
    }
    EXPECT_TRUE(AllBytesAre(convert, 0xA5));
    EXPECT_TRUE(AllBytesAre(frame, 0x5A));
  }
  // A picture that was not read needs 0 bytes, so a length of 1 passes a plain length comparison.
  // The call must be refused because there is no picture; the null conversion buffer would fault
  // if it were written.
  GuardedBuffer frame(kOutputFrameBytes, 0x5A);
  uint8_t byte = 0;
  EXPECT_FALSE(mivo::PrepareOutputPicture(&byte, 1, InputPicture{}, nullptr, frame.data()));
  EXPECT_TRUE(AllBytesAre(frame, 0x5A));
}

// Builds the expected frame in the order convert, scale, median and compares after the scale and
// again after the median, so a mismatch tells which half is wrong.
TEST(OutputPicture, AgreesWithThePlanarRoutines) {
  for (const InputPicture& p : kPictures) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << " fourcc " << std::hex << p.fourcc);
    const size_t needed = mivo::InputFrameBytes(p);
    GuardedBuffer source(needed);
    // Seeding with the size gives the pictures different noise while keeping each run the same.
    FillPseudoRandom(source.data(), needed, static_cast<uint32_t>(needed));

    // What the routines make of it, composed here by hand.
    std::vector<uint8_t> planar(source.data(), source.data() + needed);
    // Packed input goes through the converter first, at a stride of two bytes a pixel. YV12 input
    // is already in the layout the scaler reads and stays as copied.
    if (p.fourcc != kFourccYv12) {
      planar.assign(mivo::ConvertBufferBytes(p), 0);
      if (p.fourcc == kFourccYuy2) Yuy2ToYv12(source.data(), 2 * p.width, planar.data(), p.width, p.height);
      if (p.fourcc == kFourccUyvy) UyvyToYv12(source.data(), 2 * p.width, planar.data(), p.width, p.height);
    }
    std::vector<uint8_t> expected(kOutputFrameBytes);
    // A picture already at the output size must be passed on unscaled. The scaler is no substitute
    // for a copy here: at equal sizes it samples columns 0, 0, 1, 2 and so on, which would shift
    // the picture by one.
    if (p.width == kOutputWidth && p.height == kOutputHeight) {
      expected = planar;
    } else {
      ScaleYv12(PackedYv12(planar.data(), p.width, p.height), p.width, p.height, expected.data(), kOutputWidth,
                kOutputHeight);
    }

    // A length beyond the picture is not read past it.
    GuardedBuffer convert(mivo::ConvertBufferBytes(p), 0xA5);
    GuardedBuffer frame(kOutputFrameBytes, 0x5A);
    // The source buffer holds just the needed bytes and ends at the inaccessible page, so if the
    // extra 4096 in the length were believed, the read would fault.
    ASSERT_TRUE(mivo::PrepareOutputPicture(source.data(), needed + 4096, p, convert.data(), frame.data()));
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), kOutputFrameBytes), 0);
    if (p.fourcc == kFourccYv12) {
      EXPECT_TRUE(AllBytesAre(convert, 0xA5));  // planar input needs no conversion
    }

    std::vector<uint8_t> filtered(kOutputFrameBytes);
    Median3x3Luma(frame.data(), filtered.data(), kOutputWidth, kOutputHeight);
    // The median applies to luma alone. The remaining 38400 bytes, V and U together, must come
    // through unchanged.
    std::memcpy(filtered.data() + kOutputLumaBytes, frame.data() + kOutputLumaBytes,
                kOutputFrameBytes - kOutputLumaBytes);
    // The fill makes output bytes the filter failed to write differ from the expected ones, except
    // where those happen to be 0x33.
    GuardedBuffer output(kOutputFrameBytes, 0x33);
    mivo::FilterOutputPicture(frame.data(), output.data());
    EXPECT_EQ(std::memcmp(output.data(), filtered.data(), kOutputFrameBytes), 0);
  }
}

}  // namespace
}  // namespace mivo_test

namespace mivo_test {
namespace {

// The visible picture copied out of a laid-out sample, rows with no gap: what the filter must
// make of the sample is what it makes of this.
std::vector<uint8_t> Unpadded(const uint8_t* sample, const InputPicture& p) {
  std::vector<uint8_t> out;
  const bool planar = p.fourcc == kFourccYv12;
  for (int i = 0; i < (planar ? 3 : 1); ++i) {
    // Chroma rows have half the luma width in bytes and, below, half as many rows; packed rows
    // have two bytes a pixel. These are visible sizes, so padding and cropped columns are left
    // behind.
    const int rowBytes = planar ? (i == 0 ? p.width : p.width / 2) : 2 * p.width;
    const int rows = planar && i > 0 ? p.height / 2 : p.height;
    for (int r = 0; r < rows; ++r) {
      // The row number is widened before the multiplication so that the byte position is computed
      // in size_t. The offset already points at the first visible pixel, so no crop is added here.
      const uint8_t* row = sample + p.offset[i] + static_cast<size_t>(r) * p.stride[i];
      out.insert(out.end(), row, row + rowBytes);
    }
  }
  return out;
}

// Sends the same visible pixels through PrepareOutputPicture twice, once as laid out and once
// packed tight, and requires equal frames. Padding and cropped areas hold noise too, so a byte
// taken from them would very likely change the result.
TEST(OutputPicture, LaidOutPicturesGiveWhatTheirRowsWithNoGapGive) {
  for (const LayoutCase& c : kLayouts) {
    if (!c.accepted) continue;
    SCOPED_TRACE(c.name);
    InputPicture laid;
    ASSERT_TRUE(mivo::ReadInputLayout(c.format, &laid));
    GuardedBuffer source(laid.frameBytes);
    FillPseudoRandom(source.data(), source.size(), static_cast<uint32_t>(laid.frameBytes));
    const std::vector<uint8_t> tight = Unpadded(source.data(), laid);
    InputPicture plain;
    ASSERT_TRUE(mivo::ReadInputPicture(laid.width, laid.height, laid.fourcc, &plain));
    // Checks the helper itself: the padded 642x362 sample of 350416 bytes must shrink to 348606,
    // the size of the tight picture. Otherwise the reference call below would be given the wrong
    // input.
    ASSERT_EQ(tight.size(), plain.frameBytes);

    std::vector<uint8_t> convert(mivo::ConvertBufferBytes(plain)), expected(kOutputFrameBytes);
    ASSERT_TRUE(mivo::PrepareOutputPicture(tight.data(), tight.size(), plain, convert.data(), expected.data()));
    // Sized by ConvertBufferBytes for the laid-out picture and guarded, so a conversion that
    // writes more than the stated size faults.
    GuardedBuffer laidConvert(mivo::ConvertBufferBytes(laid), 0xA5);
    GuardedBuffer frame(kOutputFrameBytes, 0x5A);
    ASSERT_TRUE(mivo::PrepareOutputPicture(source.data(), source.size(), laid, laidConvert.data(), frame.data()));
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), kOutputFrameBytes), 0);
    // One byte short of the layout: not read.
    EXPECT_FALSE(mivo::PrepareOutputPicture(source.data(), source.size() - 1, laid, laidConvert.data(), frame.data()));
  }
}

}  // namespace
}  // namespace mivo_test
