// Jitter on a source's time stamps, as a capture driver's stamps wander: boundary b of the
// stream (the start of block or frame b, the stop of block b - 1) moves by a uniform amount in
// [-amount, +amount] 100-ns units. The amount at each boundary is a function of the seed and the
// boundary's number alone, so a run is reproducible and any boundary can be asked for in any
// order; boundary 0, where the stream starts, does not move.
#pragma once
#include <cstdint>

namespace mivograph {

class StampJitter {
 public:
  StampJitter() = default;
  StampJitter(int64_t amount, uint64_t seed) : m_amount(amount > 0 ? amount : 0), m_seed(seed) {}
  int64_t Amount() const { return m_amount; }
  int64_t At(uint64_t boundary) const;

 private:
  int64_t m_amount = 0;
  uint64_t m_seed = 0;
};

}  // namespace mivograph
