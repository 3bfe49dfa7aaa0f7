#pragma once
// Deterministic test input from integer arithmetic only, so every build makes the same samples.
#include <cstddef>
#include <cstdint>
#include <vector>

class TestRandom {
 public:
  explicit TestRandom(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return static_cast<uint32_t>(m_state >> 16);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
  int16_t sample() { return static_cast<int16_t>(next()); }

 private:
  uint64_t m_state;
};

// Random full-scale samples.
inline std::vector<int16_t> random_samples(std::size_t count, uint64_t seed) {
  TestRandom rng(seed);
  std::vector<int16_t> v(count);
  for (auto& s : v) s = rng.sample();
  return v;
}

// Two triangle waves and a little noise: a band-limited-ish signal that stays below full scale.
inline std::vector<int16_t> music_like(std::size_t count, uint64_t seed) {
  TestRandom rng(seed);
  std::vector<int16_t> v(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int a = static_cast<int>(i % 200);
    const int b = static_cast<int>(i % 37);
    const int tri1 = (a < 100 ? a : 200 - a) * 240 - 12000;
    const int tri2 = (b < 18 ? b : 37 - b) * 300 - 2700;
    v[i] = static_cast<int16_t>(tri1 + tri2 + rng.range(-500, 500));
  }
  return v;
}
