// Exact 64-bit products and quotients for the writer's time arithmetic (times in 100 ns times
// rates up to 2^32 overflow 64 bits), the same in every build: no __int128 on i686.
#pragma once
#include <cstdint>

namespace mivo::avi {

// floor(a * b / c) for c in (0, 2^63); UINT64_MAX when the quotient does not fit.
uint64_t MulDivFloor(uint64_t a, uint64_t b, uint64_t c);

// a * b / c rounded to nearest, halves down, for c in (0, 2^62).
uint64_t MulDivRoundHalfDown(uint64_t a, uint64_t b, uint64_t c);

}  // namespace mivo::avi
