/*
 * Multiplies two 64-bit values into a 128-bit product held as two halves, then divides it by
 * binary long division, saturating to UINT64_MAX when the quotient needs more than 64 bits.
 */
#include "wide_math.h"

namespace mivo::avi {
namespace {

struct U128 {
  uint64_t hi = 0, lo = 0;
};

U128 Mul(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // Three terms below 2^32 each, so the sum cannot overflow; its upper half carries into r.hi.
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  U128 r;
  r.lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return r;
}

U128 Add(U128 x, uint64_t y) {
  x.lo += y;
  if (x.lo < y) ++x.hi;
  return x;
}

// Bit by bit: the remainder stays below c < 2^63, so shifting it left never overflows.
uint64_t Div(U128 n, uint64_t c) {
  uint64_t rem = 0;
  uint64_t q = 0;
  for (int i = 127; i >= 0; --i) {
    const uint64_t bit = i >= 64 ? (n.hi >> (i - 64)) & 1 : (n.lo >> i) & 1;
    rem = (rem << 1) | bit;
    const bool take = rem >= c;
    if (take) rem -= c;
    if (i >= 64) {
      // A quotient bit at position 64 or higher cannot be returned.
      if (take) return UINT64_MAX;
    } else if (take) {
      q |= uint64_t{1} << i;
    }
  }
  return q;
}

}  // namespace

uint64_t MulDivFloor(uint64_t a, uint64_t b, uint64_t c) { return Div(Mul(a, b), c); }

uint64_t MulDivRoundHalfDown(uint64_t a, uint64_t b, uint64_t c) {
  // floor((2ab + c - 1) / 2c): x.5 goes down.
  U128 p = Mul(a, b);
  if (p.hi >> 63) return UINT64_MAX;
  p.hi = (p.hi << 1) | (p.lo >> 63);
  p.lo <<= 1;
  // 5 * 1 / 2 gives (10 + 1) / 4 = 2; 7 * 1 / 4 gives (14 + 3) / 8 = 2.
  return Div(Add(p, c - 1), 2 * c);
}

}  // namespace mivo::avi
