// The one source of randomness of a state sequence: splitmix64, the same numbers on every
// compiler, so a seed printed by one build replays in another.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mivo_test {

class SequenceRng {
 public:
  explicit SequenceRng(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint64_t m_state;
};

// The seed of one sequence: a run's seed, the filter and the sequence's index, mixed, so each
// sequence can be rerun alone from the three.
inline uint64_t SequenceSeed(uint64_t runSeed, uint32_t filterTag, int index) {
  SequenceRng mix(runSeed ^ (static_cast<uint64_t>(filterTag) << 32) ^ static_cast<uint64_t>(index));
  mix.Next();
  return mix.Next();
}

}  // namespace mivo_test
