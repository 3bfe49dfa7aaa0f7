// Samples and picture bytes for the fuzz targets: a few bytes of the input choose a style and a
// seed, so inputs stay short while the signal can be long, full scale or extreme.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace mivo_test {

class FuzzRandom {
 public:
  explicit FuzzRandom(uint32_t seed) : m_state(uint64_t{seed} * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return static_cast<uint32_t>(m_state >> 16);
  }

 private:
  uint64_t m_state;
};

// Appends count samples: random full scale, the two extremes (which provoke the 32-bit
// accumulator's wrap and pmaddwd's one overflow), silence, a slow ramp, or the input's own bytes.
inline void AppendSamples(FuzzedDataProvider& in, std::vector<int16_t>* out, int count) {
  const int style = in.ConsumeIntegralInRange(0, 4);
  FuzzRandom rng(in.ConsumeIntegral<uint32_t>());
  for (int i = 0; i < count; ++i) {
    int16_t s = 0;
    switch (style) {
      case 0:
        s = static_cast<int16_t>(rng.Next());
        break;
      case 1:
        s = (rng.Next() & 1) ? int16_t{32767} : int16_t{-32768};
        break;
      case 2:
        break;
      case 3:
        s = static_cast<int16_t>((i * 97) % 65536 - 32768);
        break;
      default:
        s = in.remaining_bytes() >= 2 ? in.ConsumeIntegral<int16_t>() : static_cast<int16_t>(rng.Next());
        break;
    }
    out->push_back(s);
  }
}

// An int that is most often in [lo, hi], sometimes any 32-bit value or one of its limits.
inline int ConsumeMostlyIn(FuzzedDataProvider& in, int lo, int hi) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return in.ConsumeIntegral<int>();
    case 1:
      return in.PickValueInArray({INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX});
    default:
      return in.ConsumeIntegralInRange(lo, hi);
  }
}

}  // namespace mivo_test
