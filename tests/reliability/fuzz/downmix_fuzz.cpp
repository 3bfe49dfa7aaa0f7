// The downmix at any channel count, mask and input: refused outside 3 to 8 channels and 1 or 2
// outputs; otherwise the SSE2 form gives the reference's bits, neither reads or writes beyond the
// frames (buffers end against inaccessible pages), and each sample is the saturated, rounded sum
// of its row recomputed here in 64 bits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "downmix.h"
#include "fuzz_check.h"
#include "guarded_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int channels = in.ConsumeIntegralInRange<int>(-1, 10);
  const int outChannels = in.ConsumeIntegralInRange<int>(0, 3);
  const uint32_t mask = in.ConsumeIntegral<uint32_t>();
  mivo::DownmixMatrix m;
  const bool made = mivo::MakeDownmix(channels, mask, outChannels, &m);
  const bool valid = channels >= 3 && channels <= 8 && (outChannels == 1 || outChannels == 2);
  FUZZ_CHECK(made == valid, "MakeDownmix(%d, 0x%x, %d) = %d", channels, mask, outChannels, made);
  if (!made) return 0;
  const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
  const size_t frames = bytes.size() / 2 / static_cast<size_t>(channels);
  const size_t samples = frames * static_cast<size_t>(channels), outSamples = frames * static_cast<size_t>(outChannels);
  GuardedBuffer input(samples * 2), reference(outSamples * 2, 0xA5), simd(outSamples * 2, 0x5A);
  if (samples) std::memcpy(input.data(), bytes.data(), samples * 2);
  const auto* src = reinterpret_cast<const int16_t*>(input.data());
  mivo::DownmixReference(m, src, reinterpret_cast<int16_t*>(reference.data()), frames);
#if defined(__SSE2__)
  mivo::DownmixSse2(m, src, reinterpret_cast<int16_t*>(simd.data()), frames);
  FUZZ_CHECK(reference == simd, "%d into %d, mask 0x%x, %zu frames: SSE2 differs", channels, outChannels, mask, frames);
#endif
  const auto* out = reinterpret_cast<const int16_t*>(reference.data());
  for (size_t f = 0; f < frames; ++f) {
    for (int o = 0; o < outChannels; ++o) {
      int64_t sum = 0;
      for (int c = 0; c < channels; ++c) sum += int64_t{m.coef[o][c]} * src[f * static_cast<size_t>(channels) + c];
      int64_t v = (sum + 4096) >> 13;
      v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
      FUZZ_CHECK(out[f * static_cast<size_t>(outChannels) + o] == v, "frame %zu channel %d", f, o);
    }
  }
  return 0;
}
