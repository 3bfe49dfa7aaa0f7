// Exact time arithmetic for the sources: floor(a × b / c) without floating point or overflow,
// and rationals parsed from the command line ("30", "30000/1001", "1.5").
#pragma once
#include <cstdint>
#include <string>

namespace mivograph {

// floor(a × b / c) with a 128-bit intermediate; false when c is 0 or the result exceeds 63 bits.
bool MulDivFloor(uint64_t a, uint64_t b, uint64_t c, uint64_t* result);

struct Rational {
  uint64_t num = 0;
  uint64_t den = 1;
};

// "N", "N/D" or a decimal with up to 9 fractional digits; reduced. Numerator and denominator
// stay at or below 10^9 × 10^9 so that products with 10 000 000 and a rate fit the helpers.
bool ParseRational(const std::string& text, Rational* value);
std::string FormatRational(const Rational& value);

}  // namespace mivograph
