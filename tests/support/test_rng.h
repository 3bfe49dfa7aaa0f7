// The tests' one source of randomness: splitmix64, the same numbers on every compiler, so a
// seed a failure prints in one build replays in another. A generator starts from a state, or
// from a run's seed and a case's index (mixed), so one case can be rerun alone from the two.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mivo_test {

class TestRng {
 public:
  explicit TestRng(uint64_t state) : m_state(state) {}
  TestRng(uint64_t seed, uint64_t index) : m_state(seed ^ (index * 0x9E3779B97F4A7C15ull)) { Next(); }

  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Below n, in n's own type; 0 when there is nothing below n.
  template <typename N>
  N Below(N n) {
    return n > 0 ? static_cast<N>(Next() % static_cast<uint64_t>(n)) : N(0);
  }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // In [0, 1): the top 53 bits as a fraction.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  template <typename N>
  bool Chance(N percent) {
    return Below(N(100)) < percent;
  }
  template <typename T, size_t N>
  const T& Pick(const T (&values)[N]) {
    return values[Below(N)];
  }

 private:
  uint64_t m_state;
};

// Uniform jitter within +-amount (seconds, or any unit), reproducible from its seed.
class UniformJitter {
 public:
  UniformJitter(uint64_t seed, double amount) : m_rng(seed), m_amount(amount) {}
  double Next() { return (2.0 * m_rng.Unit() - 1.0) * m_amount; }

 private:
  TestRng m_rng;
  double m_amount;
};

// The names the hostile-input and state-sequence harnesses know it by.
using HostileRng = TestRng;
using SequenceRng = TestRng;

}  // namespace mivo_test
