#include "stamp_jitter.h"

namespace mivograph {

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
uint64_t Mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

int64_t StampJitter::At(uint64_t boundary) const {
  if (m_amount == 0 || boundary == 0) return 0;
  const uint64_t span = 2 * static_cast<uint64_t>(m_amount) + 1;
  // The modulo's bias is below span / 2^64: far under a unit for any amount a setting allows.
  uint64_t r = Mix(Mix(m_seed) ^ boundary);
  return static_cast<int64_t>(r % span) - m_amount;
}

}  // namespace mivograph
