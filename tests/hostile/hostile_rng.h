// The cases' randomness: one generator per case, derived from the run's seed and the case's
// index, so any case can be rerun alone from the two numbers a failure prints.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mivo_test {

class HostileRng {
 public:
  HostileRng(uint64_t seed, uint64_t index) : m_state(seed ^ (index * 0x9E3779B97F4A7C15ull)) { Next(); }
  uint64_t Next() {  // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return n ? static_cast<uint32_t>(Next() % n) : 0; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  template <typename T, size_t N>
  const T& Pick(const T (&values)[N]) {
    return values[Below(N)];
  }

 private:
  uint64_t m_state;
};

}  // namespace mivo_test
