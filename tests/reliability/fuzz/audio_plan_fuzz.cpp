// The audio filters' arithmetic at any value the filters can pass: the PCM cut at zero
// against exact 128-bit arithmetic, the drift and its correction, the silence limit, and the
// output room of the channel layer (rates the resampler accepts, buffers up to the largest).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "fuzz_check.h"
#include "pcm_cut.h"
#include "resample_plan.h"

namespace mivo_test {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// Recomputes the cut in 128 bits, where no product of a 64-bit time and a 32-bit rate overflows.
// Only negative starts are drawn, since the cut concerns data before time zero.
void CheckPcmCut(FuzzedDataProvider& in) {
  const int64_t start = in.ConsumeIntegralInRange<int64_t>(std::numeric_limits<int64_t>::min(), -1);
  // The filters cut only PCM with a byte rate.
  const uint32_t rate = in.ConsumeIntegralInRange<uint32_t>(1, UINT32_MAX);
  const uint16_t align = in.ConsumeIntegralInRange<uint16_t>(1, UINT16_MAX);
  const int64_t got = mivo::PcmBytesBeforeZero(start, rate, align);
  // Times are in units of 100 ns. A start of -1000 at 176400 bytes per second gives 17.64,
  // truncated to 17 bytes; with an align of 4 the next line brings that down to 16.
  const __int128 exact = -static_cast<__int128>(start) * rate / 10000000;
  const __int128 whole = exact / align * align;
  const int64_t expected = whole > kInt64Max ? kInt64Max : static_cast<int64_t>(whole);
  // Beyond 64 bits any value at least as large as a real sample's bytes is right.
  const bool overflow = -static_cast<__int128>(start) * rate > kInt64Max;
  // Overflow is judged on the product before the division. With start -2^62 and rate 4 the product
  // is 2^64, so the answer must be the 64-bit maximum even though the quotient would fit.
  FUZZ_CHECK(overflow ? got == kInt64Max : got == expected, "PcmBytesBeforeZero(%lld, %u, %u) = %lld",
             static_cast<long long>(start), rate, align, static_cast<long long>(got));

  // Negative remainders are included. The largest product, 2^31 * 10000000, is about 2.1e16 and
  // fits 64 bits, so the expected value needs no wider type; 17640 bytes at 176400 per second give
  // 1000000.
  const int32_t remain = in.ConsumeIntegral<int32_t>();
  const uint32_t bytes_per_sec = in.ConsumeIntegralInRange<uint32_t>(1, UINT32_MAX);
  FUZZ_CHECK(mivo::PcmDurationOf(remain, bytes_per_sec) == static_cast<int64_t>(remain) * 10000000 / bytes_per_sec,
             "PcmDurationOf(%d, %u)", remain, bytes_per_sec);
}

// The three 64-bit inputs are unrestricted, so DriftFrames has to keep its result within the
// limits below even where plain subtraction would overflow.
void CheckDrift(FuzzedDataProvider& in) {
  const int64_t start = in.ConsumeIntegral<int64_t>();
  const int64_t stream_start = in.ConsumeIntegral<int64_t>();
  const int64_t bytes_out = in.ConsumeIntegral<int64_t>();
  const uint32_t out_bytes_per_sec = in.ConsumeIntegralInRange<uint32_t>(1, UINT32_MAX);
  const uint32_t in_rate = in.ConsumeIntegral<uint32_t>();
  const int64_t drift = mivo::DriftFrames(start, stream_start, bytes_out, out_bytes_per_sec, in_rate);
  FUZZ_CHECK(drift >= -1000000000000 && drift <= 1000000000000, "drift %lld", static_cast<long long>(drift));

  // Half the time the correction gets the drift just computed, otherwise any 64-bit value,
  // including ones DriftFrames would never return.
  const int64_t any = in.ConsumeBool() ? drift : in.ConsumeIntegral<int64_t>();
  const mivo::DriftCorrection c = mivo::ChooseCorrection(any, in_rate);
  // Widened before the sign changes: negating the smallest 64-bit value would overflow in 64 bits.
  const unsigned __int128 magnitude = any < 0 ? -static_cast<__int128>(any) : any;
  using C = mivo::DriftCorrection;
  // At in_rate 44100, a drift of up to 50 either way needs nothing, 51 to 22050 is spread, 22051
  // inserts silence and -22051 skips input. For an in_rate of 101 or less the halved rate is at
  // most 50, so Spread never occurs.
  const C expected = magnitude <= 50           ? C::None
                     : magnitude > in_rate / 2 ? (any < 0 ? C::SkipInput : C::InsertSilence)
                                               : C::Spread;
  FUZZ_CHECK(c == expected, "ChooseCorrection(%lld, %u)", static_cast<long long>(any), in_rate);
}

// Checks properties instead of an exact value: silence is never negative, never more than a
// positive drift, and made of whole frames. An align of 0 and drifts of zero or less are drawn on
// purpose and must give none.
void CheckSilence(FuzzedDataProvider& in) {
  const int64_t drift = in.ConsumeIntegralInRange<int64_t>(-1000, int64_t{1} << 40);
  const int64_t in_length = in.ConsumeIntegralInRange<int64_t>(0, mivo::kMaxOutputBufferBytes);
  const int64_t out_size = in.ConsumeIntegralInRange<int64_t>(0, mivo::kMaxOutputBufferBytes);
  const double ratio = in.ConsumeFloatingPointInRange(1.0 / 4096, 4096.0);
  const uint32_t align = in.ConsumeIntegralInRange<uint32_t>(0, 32);
  const int64_t s = mivo::SilenceBytes(drift, in_length, out_size, ratio, align);
  FUZZ_CHECK(s >= 0 && s <= (drift > 0 ? drift : 0) && s <= mivo::kMaxOutputBufferBytes, "silence %lld for %lld",
             static_cast<long long>(s), static_cast<long long>(drift));
  if (align == 0 || drift <= 0)
    FUZZ_CHECK(s == 0, "silence %lld without a frame size or a drift", static_cast<long long>(s));
  if (align > 0) FUZZ_CHECK(s % align == 0, "silence %lld not whole frames of %u", static_cast<long long>(s), align);
  // Silence never takes the block's output beyond the buffer, unless the block alone does.
  if (s > 0) {
    // With 4000 bytes of input, 400 of silence and a ratio of 2, out is trunc(8799.5) = 8799,
    // which has to be at most out_size. If the 4000 bytes alone, at 7999, already exceed it, the
    // check accepts the silence.
    const double out = std::trunc(static_cast<double>(in_length + s) * ratio - 0.5);
    const double block = std::trunc(static_cast<double>(in_length) * ratio - 0.5);
    FUZZ_CHECK(out <= static_cast<double>(out_size) || block > static_cast<double>(out_size),
               "%lld silence and %lld bytes make %.0f for %lld", static_cast<long long>(s),
               static_cast<long long>(in_length), out, static_cast<long long>(out_size));
  }
}

// Checks FramesThatFit from both sides: the frames it returns stay within the capacity, and one
// more would not.
void CheckOutputRoom(FuzzedDataProvider& in) {
  const uint32_t in_rate = in.ConsumeIntegralInRange<uint32_t>(1, 2097151);
  // The lower limit keeps out_rate * 1024 above in_rate: for 48000 it is 47, and 47 * 1024 is
  // 48128.
  const uint32_t out_rate = in.ConsumeIntegralInRange<uint32_t>(in_rate / 1024 + 1, INT32_MAX);
  const float ratio = static_cast<float>(out_rate) / static_cast<float>(in_rate);
  const int64_t capacity = in.ConsumeIntegralInRange<int64_t>(0, mivo::kMaxOutputBufferBytes);
  const int64_t fit = mivo::FramesThatFit(capacity, ratio);
  FUZZ_CHECK(fit >= 0, "FramesThatFit(%lld, %a) = %lld", static_cast<long long>(capacity), ratio,
             static_cast<long long>(fit));
  if (fit > 0)
    FUZZ_CHECK(mivo::ResamplerOutputBound(fit, ratio) <= capacity, "%lld frames do not fit",
               static_cast<long long>(fit));
  // The upper side is checked only above a capacity of 16; for smaller ones the result merely has
  // to fit.
  if (capacity > 16)
    FUZZ_CHECK(mivo::ResamplerOutputBound(fit + 1, ratio) > capacity, "%lld frames fit, not only %lld",
               static_cast<long long>(fit + 1), static_cast<long long>(fit));

  // A buffer size of -1 and frame sizes of 0 are possible here, and the result must still lie
  // between the two limits.
  const int64_t in_buffer = in.ConsumeIntegralInRange<int64_t>(-1, INT32_MAX);
  const uint32_t in_align = in.ConsumeIntegralInRange<uint32_t>(0, 32);
  const uint32_t out_align = in.ConsumeIntegralInRange<uint32_t>(0, 32);
  const int64_t bytes = mivo::OutputBufferBytes(in_buffer, in_align, in_rate, out_align, out_rate);
  FUZZ_CHECK(bytes >= mivo::kMinOutputBufferBytes && bytes <= mivo::kMaxOutputBufferBytes, "OutputBufferBytes = %lld",
             static_cast<long long>(bytes));
}

}  // namespace
}  // namespace mivo_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  // Each pass uses up at least one byte for the choice, so the loop ends. When the data runs out
  // inside a check, the provider returns the low end of each range and the check still completes.
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        CheckPcmCut(in);
        break;
      case 1:
        CheckDrift(in);
        break;
      case 2:
        CheckSilence(in);
        break;
      default:
        CheckOutputRoom(in);
        break;
    }
  }
  return 0;
}
