// The frame pacer under any sequence of resets and frame times: copies stay within [0, cap],
// an unusable rate passes frames through once, the rate helpers agree with each other, and a
// regular stream keeps the count of copies within one of the output slots its frames began.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>

#include "frame_pacer.h"
#include "fuzz_check.h"
#include "fuzz_signal.h"

namespace mivo_test {
namespace {

double ConsumeRate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return in.PickValueInArray<double>({0.0, -0.0, -15.0, NAN, INFINITY, -INFINITY, 1e7, 1.0000001e7, 1e-12,
                                          5.4210108624275e-13, 5.421010862427522e-13, 29.97, 15.0, 4.9e-324});
    default:
      return in.ConsumeFloatingPointInRange(0.5, 240.0);
  }
}

double ConsumeTime(FuzzedDataProvider& in, double last) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return in.PickValueInArray<double>({NAN, INFINITY, -INFINITY, 0.0, 1e300, -1e300, 9.2e11});
    case 2:
      return mivo::SecondsFromReferenceTime(in.ConsumeIntegral<int64_t>());
    default:
      return last + in.ConsumeFloatingPointInRange(-0.1, 1.0);
  }
}

void CheckRateHelpers(double rate) {
  const double duration = 1e7 / rate;
  const bool usable = rate > 0 && std::isfinite(rate) && duration >= 1.0 && duration < 9223372036854775808.0;
  FUZZ_CHECK(mivo::IsUsableFrameRate(rate) == usable, "IsUsableFrameRate(%a)", rate);
  const int64_t d = mivo::FrameDurationForRate(rate);
  FUZZ_CHECK(usable ? d >= 1 && static_cast<double>(d) == std::trunc(duration) : d == 0,
             "FrameDurationForRate(%a) = %lld", rate, static_cast<long long>(d));
}

// Frames stamped k x the input's frame duration from an origin of up to two hours: the count
// of copies granted stays within one of the output slots begun, ceil(elapsed x rate - 0.5) + 1.
void CheckRegularStream(FuzzedDataProvider& in) {
  const double input_fps = in.ConsumeFloatingPointInRange(7.5, 120.0);
  const double rate = in.ConsumeFloatingPointInRange(15.0, 60.0);
  const int64_t origin = in.ConsumeIntegralInRange<int64_t>(0, 72000000000);
  const int64_t step = mivo::FrameDurationForRate(input_fps);
  const int frames = in.ConsumeIntegralInRange(1, 3000);
  mivo::FramePacer pacer;
  pacer.Reset(mivo::SecondsFromReferenceTime(origin), mivo::kMaxCopies, rate);
  int64_t count = 0;
  for (int k = 0; k < frames; ++k) {
    const double t = mivo::SecondsFromReferenceTime(origin + k * step);
    count += pacer.CopiesFor(t);
    const double elapsed = t - mivo::SecondsFromReferenceTime(origin);
    const double slots = std::ceil(elapsed * rate - 0.5) + 1;
    FUZZ_CHECK(std::fabs(static_cast<double>(count) - slots) <= 1.0,
               "input %.17g fps, rate %.17g, origin %lld: after frame %d, %lld copies for %.0f slots", input_fps, rate,
               static_cast<long long>(origin), k, static_cast<long long>(count), slots);
  }
}

}  // namespace
}  // namespace mivo_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    CheckRegularStream(in);
    return 0;
  }
  mivo::FramePacer pacer;
  // Before the first Reset: every frame once.
  int cap = 1;
  bool usable = false;
  double t = 0;
  while (in.remaining_bytes() > 0) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) {
      const double rate = ConsumeRate(in);
      cap = in.ConsumeIntegralInRange(0, 3) == 0 ? ConsumeMostlyIn(in, -2, 40) : mivo::kMaxCopies;
      t = ConsumeTime(in, t);
      CheckRateHelpers(rate);
      usable = mivo::IsUsableFrameRate(rate);
      pacer.Reset(t, cap, rate);
      continue;
    }
    t = ConsumeTime(in, t);
    const int n = pacer.CopiesFor(t);
    const int most = cap > 0 ? cap : 0;
    FUZZ_CHECK(n >= 0 && n <= most, "%d copies with cap %d", n, cap);
    if (!usable) FUZZ_CHECK(n == (most > 0 ? 1 : 0), "unpaced: %d copies with cap %d", n, cap);
  }
  return 0;
}
