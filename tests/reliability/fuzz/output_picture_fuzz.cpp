// The video buffer filter's picture path: any format (size, sign, compression, image size,
// source rectangle) through ReadInputLayout, then, for an accepted one, PrepareOutputPicture with
// a payload of about the size the layout needs (shorter ones must be refused untouched) and
// FilterOutputPicture, under the reference and under one variant the CPU offers, which must
// agree byte for byte. An accepted layout must keep every row it reads inside the frame.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_signal.h"
#include "guarded_buffer.h"
#include "output_picture.h"
#include "planar.h"
#include "planar_kernels.h"

namespace mivo_test {
namespace {

using mivo::planar::Isa;

// At most 262144 bytes of payload and conversion buffer together; a larger accepted layout returns
// once its layout checks are done, with no picture prepared. The output frames are not counted.
constexpr int64_t kByteBudget = 1 << 18;

// States separately which headers ReadInputPicture must accept. INT32_MIN is turned away first
// because its negation does not fit 32 bits; any other negative height is judged by its magnitude,
// so 320 x -240 counts as 320 x 240. A packed format has to pass both the scaler's limits and the
// converter's.
bool Expected(int32_t w, int32_t h, uint32_t fourcc) {
  if (h == INT32_MIN) return false;
  const int32_t height = h < 0 ? -h : h;
  const bool packed = fourcc == mivo::kFourccYuy2 || fourcc == mivo::kFourccUyvy;
  if (!packed && fourcc != mivo::kFourccYv12) return false;
  const bool scalable = mivo::ScaleYv12Accepts(w, height, mivo::kOutputWidth, mivo::kOutputHeight);
  return scalable && (!packed || mivo::PackedToYv12Accepts(w, height));
}

// For non-negative v: 5 becomes 8, and 8 stays 8.
int64_t RoundUpTo4(int64_t v) { return (v + 3) / 4 * 4; }

// biSizeImage: mostly one a layout explains (rows with no gap, or each plane's padded to 4).
uint32_t ConsumeImageSize(FuzzedDataProvider& in, int32_t w, int32_t h, uint32_t fourcc) {
  // Widened before negating, since INT32_MIN has no positive counterpart in 32 bits.
  const int64_t rows = h < 0 ? -int64_t{h} : h;
  // Far beyond any accepted size no layout's bytes fit 32 bits: any image size will do.
  if (w <= 0 || rows <= 0 || w > (1 << 20) || rows > (1 << 20)) return in.ConsumeIntegral<uint32_t>();
  const bool planar = fourcc == mivo::kFourccYv12;
  // A 6 x 4 YV12 picture has 24 luma bytes and two 3 x 2 chroma planes, 36 tight; with rows padded
  // to 8 and 4 bytes it takes 32 + 16 = 48.
  const int64_t tight = planar ? w * rows + 2 * (w / 2) * (rows / 2) : 2 * int64_t{w} * rows;
  const int64_t padded =
      planar ? RoundUpTo4(w) * rows + 2 * RoundUpTo4(w / 2) * (rows / 2) : RoundUpTo4(2 * int64_t{w}) * rows;
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return 0;
    case 1:
      return static_cast<uint32_t>(tight);
    case 2:
    case 3:
      return static_cast<uint32_t>(padded);
    // Near misses: a size a few bytes off the tight one, which may still happen to match the
    // padded one.
    case 4:
      return static_cast<uint32_t>(tight + in.ConsumeIntegralInRange(-8, 8));
    default:
      return in.ConsumeIntegral<uint32_t>();
  }
}

// rcSource: mostly none, else a rectangle near or inside the rows.
void ConsumeSource(FuzzedDataProvider& in, int32_t w, int32_t h, mivo::VideoFormat* f) {
  if (in.ConsumeIntegralInRange(0, 2) != 0) return;
  const int64_t rows = h < 0 ? -int64_t{h} : h;
  // The edges are worked out in 64 bits and then clamped: a width of INT32_MAX with an inset of -2
  // would overflow an int, and the row count for INT32_MIN is already one above INT32_MAX.
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  f->sourceLeft = in.ConsumeIntegralInRange(-2, 16);
  f->sourceTop = in.ConsumeIntegralInRange(-2, 16);
  // Right and bottom are insets from the far edges, so -2 lies two beyond the picture. On a small
  // picture they can fall at or before left and top, which the target then treats as no rectangle.
  f->sourceRight = clamp32(w - int64_t{in.ConsumeIntegralInRange(-2, 16)});
  f->sourceBottom = clamp32(rows - in.ConsumeIntegralInRange(-2, 16));
}

// Every row an accepted layout reads lies inside its frame.
bool RowsInsideFrame(const mivo::InputPicture& p) {
  const bool planar = p.fourcc == mivo::kFourccYv12;
  for (int i = 0; i < (planar ? 3 : 1); ++i) {
    const int64_t rowBytes = planar ? (i == 0 ? p.width : p.width / 2) : 2 * int64_t{p.width};
    // Packed formats have only plane 0; the two chroma planes of YV12 have half the rows.
    const int64_t rows = planar && i > 0 ? p.height / 2 : p.height;
    // Also rules out a negative stride, whose earlier rows would reach further than the last one
    // measured below.
    if (p.stride[i] < rowBytes) return false;
    // The last row counts without its padding: a chroma plane at offset 40 with stride 4, two rows
    // and 3 bytes per row ends at 40 + 4 + 3 = 47, inside a frame of 48.
    if (static_cast<int64_t>(p.offset[i]) + p.stride[i] * (rows - 1) + rowBytes > static_cast<int64_t>(p.frameBytes))
      return false;
  }
  return true;
}

int32_t ConsumeDimension(FuzzedDataProvider& in) {
  // The large sides sit around 32-bit limits: 46340 squared still fits an int and 46342 squared
  // does not, while 65536 squared wraps to 0 in 32 bits.
  if (in.ConsumeIntegralInRange(0, 7) == 0)
    return in.PickValueInArray({-240, 320, 240, -480, 640, 65536, 65538, 65540, -65538, 46340, 46342, INT32_MIN});
  return ConsumeMostlyIn(in, -720, 720);
}

}  // namespace
}  // namespace mivo_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  const int32_t w = ConsumeDimension(in), h = ConsumeDimension(in);
  const uint32_t fourcc = in.ConsumeIntegralInRange(0, 3) == 0
                              ? in.ConsumeIntegral<uint32_t>()
                              : in.PickValueInArray({mivo::kFourccYv12, mivo::kFourccYuy2, mivo::kFourccUyvy, 0u,
                                                     0x30323449u /* I420 */, 0x3231564Eu /* NV12 */});
  mivo::VideoFormat format;
  format.biWidth = w;
  format.biHeight = h;
  format.biCompression = fourcc;
  format.biSizeImage = ConsumeImageSize(in, w, h, fourcc);
  ConsumeSource(in, w, h, &format);
  mivo::InputPicture plain;
  const bool plainAccepted = mivo::ReadInputPicture(w, h, fourcc, &plain);
  FUZZ_CHECK(plainAccepted == Expected(w, h, fourcc), "ReadInputPicture(%d, %d, %08x) gave %d", w, h, fourcc,
             plainAccepted);
  mivo::InputPicture picture;
  // A width no accepted picture can have, so a refusal that wrote the width would show.
  picture.width = -5;
  const bool accepted = mivo::ReadInputLayout(format, &picture);
  if (!accepted) {
    FUZZ_CHECK(picture.width == -5, "a refused format changed the picture");
    return 0;
  }
  // A rectangle empty or inverted in either direction means the whole picture. A real one can cut
  // an unacceptable header down to an acceptable size, so the two results are tied together only
  // without one.
  const bool wholePicture = format.sourceRight <= format.sourceLeft || format.sourceBottom <= format.sourceTop;
  FUZZ_CHECK(plainAccepted || !wholePicture, "%d x %d %08x: a layout accepted whose header is not", w, h, fourcc);
  FUZZ_CHECK(format.biSizeImage == 0 || format.biSizeImage == picture.frameBytes,
             "a layout of %zu bytes accepted for biSizeImage %u", picture.frameBytes, format.biSizeImage);
  FUZZ_CHECK(RowsInsideFrame(picture), "%d x %d %08x: rows read beyond the frame's %zu bytes", w, h, fourcc,
             picture.frameBytes);
  if (wholePicture)
    FUZZ_CHECK(picture.width == w && picture.height == (h < 0 ? -h : h) && picture.fourcc == fourcc,
               "picture %dx%d %08x from %d, %d", picture.width, picture.height, picture.fourcc, w, h);

  const size_t needed = mivo::InputFrameBytes(picture);
  const size_t convert_bytes = mivo::ConvertBufferBytes(picture);
  FUZZ_CHECK(needed > 0 && convert_bytes > 0, "an accepted picture needs %zu and %zu bytes", needed, convert_bytes);
  if (static_cast<int64_t>(needed + convert_bytes) > kByteBudget) return 0;

  const int shortfall = in.ConsumeIntegralInRange(-16, 16);
  // Negative values shorten the payload and positive ones lengthen it: 36 needed with -3 gives 33.
  // Where more would be removed than is needed, the length becomes 0 instead of wrapping to a huge
  // size_t.
  const size_t length = shortfall < 0 && static_cast<size_t>(-shortfall) > needed ? 0 : needed + shortfall;
  const uint32_t seed = in.ConsumeIntegral<uint32_t>();
  const bool filter = in.ConsumeIntegralInRange(0, 3) == 0;
  // Exactly the payload's length: a read past it faults.
  GuardedBuffer source(length ? length : 1);
  FuzzRandom rng(seed);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(rng.Next());

  // A whole output picture per run: each input compares the reference with one variant.
  const Isa cpu = mivo::planar::CpuIsa();
  const Isa variant =
      static_cast<Isa>(in.ConsumeIntegralInRange(static_cast<int>(Isa::Sse2), static_cast<int>(Isa::Avx2)));
  std::unique_ptr<GuardedBuffer> expected, expected_filtered;
  // The reference runs first to set the expected bytes. A variant above the CPU's is lowered to
  // the CPU's own, which relies on Isa being ordered from least to most capable.
  for (Isa isa : {Isa::Reference, variant < cpu ? variant : cpu}) {
    mivo::planar::ForceIsa(isa);
    // The fill differs between variants, so an output byte that neither pass writes shows up as a
    // difference.
    const uint8_t fill = static_cast<uint8_t>(0x11 * (static_cast<int>(isa) + 1));
    GuardedBuffer convert(convert_bytes, fill);
    auto frame = std::make_unique<GuardedBuffer>(mivo::kOutputFrameBytes, fill);
    const bool prepared = mivo::PrepareOutputPicture(source.data(), length, picture, convert.data(), frame->data());
    FUZZ_CHECK(prepared == (length >= needed), "%zu of %zu bytes: prepared %d", length, needed, prepared);
    if (!prepared) {
      const GuardedBuffer untouched(mivo::kOutputFrameBytes, fill);
      const GuardedBuffer untouched_convert(convert_bytes, fill);
      FUZZ_CHECK(*frame == untouched && convert == untouched_convert, "a refused payload changed the buffers");
      // The length is the same for both passes, so a refusal comes in the reference pass and
      // leaves nothing to compare.
      break;
    }
    std::unique_ptr<GuardedBuffer> filtered;
    if (filter) {
      filtered = std::make_unique<GuardedBuffer>(mivo::kOutputFrameBytes, fill);
      mivo::FilterOutputPicture(frame->data(), filtered->data());
    }
    // The first pass hands its buffers over; frame and filtered are empty after the moves, hence
    // the continue.
    if (!expected) {
      expected = std::move(frame);
      expected_filtered = std::move(filtered);
      continue;
    }
    FUZZ_CHECK(*frame == *expected, "%s: %dx%d %08x prepared differently from the reference",
               mivo::planar::IsaName(isa), w, h, fourcc);
    if (filter)
      FUZZ_CHECK(*filtered == *expected_filtered, "%s: filtered differently from the reference",
                 mivo::planar::IsaName(isa));
  }
  // Reached from the break as well as from the loop's normal end, because libFuzzer runs many
  // inputs in one process and the forced variant is shared state.
  mivo::planar::ForceIsa(mivo::planar::ActiveIsa());
  return 0;
}
