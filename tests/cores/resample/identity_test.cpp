// A long fixed conversion whose checksum is written down here: the win32 build under Wine
// and the native build each pass only when they produce the same bytes.
#include "channel_resampler.h"
#include "resample_kernels.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

// FNV-1a over 64 bits. The running hash is passed in and returned, so hashing blocks one after
// another equals hashing their concatenation.
uint64_t fnv1a(uint64_t hash, const void* data, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) {
    hash ^= p[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Outputs come before inputs: {1, 2, 32000, 44100} turns 44100 Hz stereo into 32000 Hz mono.
struct Conversion {
  int out_channels, in_channels, out_rate, in_rate;
};

const Conversion kConversions[] = {
    {1, 2, 32000, 44100}, {2, 2, 44100, 48000}, {1, 1, 48000, 32000}, {2, 2, 32000, 44100},
    {6, 2, 16000, 48000}, {2, 1, 44100, 22050}, {1, 1, 22050, 44100}, {2, 2, 48000, 48000},
};

uint64_t checksum_all() {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const Conversion& c : kConversions) {
    ChannelResampler* r = channel_resampler_init(c.out_channels, c.in_channels, c.out_rate, c.in_rate);
    // Zero differs from kExpected, so a failed init fails the test.
    if (!r) return 0;
    const std::vector<int16_t> input = music_like(static_cast<size_t>(c.in_rate) * 3 * c.in_channels, c.in_rate);
    // Seeded from the conversion alone, so block sizes and corrections repeat exactly for each
    // instruction set. Adding or reordering draws changes the checksum.
    TestRandom rng(static_cast<uint64_t>(c.out_rate) + c.out_channels);
    const int total_frames = c.in_rate * 3;
    for (int at = 0, block = 0; at < total_frames; ++block) {
      const int frames = std::min(rng.range(1, c.in_rate / 10), total_frames - at);
      // Drift corrections as the filter makes them: spread over half a second, now and then.
      if (block % 7 == 3) polyphase_compensate(r->core, rng.range(-400, 400), c.in_rate / 2);
      std::vector<int16_t> out((static_cast<size_t>(frames * r->ratio) + 16) * c.out_channels);
      const int produced =
          channel_resampler_run(r, out.data(), input.data() + static_cast<size_t>(at) * c.in_channels, frames);
      hash = fnv1a(hash, out.data(), static_cast<size_t>(produced) * c.out_channels * sizeof(int16_t));
      // Advances by all the frames passed in, so unlike with polyphase_run the caller does not
      // offer leftover input again.
      at += frames;
    }
    // Hashing the coefficients (1024 phases of taps values) also catches a filter that differs too
    // little to change an output.
    hash = fnv1a(hash, r->core->bank, sizeof(int16_t) * r->core->taps * 1024);
    channel_resampler_close(r);
  }
  return hash;
}

// Depends on the conversions, their order, the generated signals and the random draws; changing
// one of them needs a new value, which the test prints.
constexpr uint64_t kExpected = 0xE244332F41DF2295ull;

TEST(ResampleIdentity, SameBytesInEveryBuild) {
  const ResampleIsa saved = resample_isa();
  for (ResampleIsa isa : {ResampleIsa::Reference, ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512}) {
    // An instruction set that cannot be selected is left out, not failed.
    if (!resample_set_isa(isa)) continue;
    const uint64_t hash = checksum_all();
    std::printf("%s: 0x%016" PRIX64 "\n", resample_isa_name(isa), hash);
    EXPECT_EQ(hash, kExpected) << resample_isa_name(isa);
  }
  resample_set_isa(saved);
}

}  // namespace
