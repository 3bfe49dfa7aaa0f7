/*
 * Keeps times and rates as exact fractions, so that frame counts do not pick up floating-point
 * error. ParseRational turns text into a reduced fraction, and MulDivFloor scales by one without
 * overflow in between. Both return false on bad input and leave the output untouched.
 */
#include "exact_time.h"

#include <cctype>

namespace mivograph {

namespace {

uint64_t Gcd(uint64_t a, uint64_t b) {
  while (b) {
    uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

bool ParseDigits(const std::string& s, uint64_t limit, uint64_t* value, int* digits) {
  uint64_t v = 0;
  int n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Tests before multiplying, so v never exceeds limit and cannot wrap.
    if (v > (limit - static_cast<uint64_t>(c - '0')) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    ++n;
  }
  *value = v;
  if (digits) *digits = n;
  return n > 0;
}

const uint64_t kLimit = 1000000000ull;  // numerator and denominator each at most this after reduction

}  // namespace

bool MulDivFloor(uint64_t a, uint64_t b, uint64_t c, uint64_t* result) {
  if (c == 0) return false;
  // 64 × 64 → 128 from 32-bit halves: i686 has no 128-bit integer type.
  uint64_t aLo = a & 0xffffffffu, aHi = a >> 32, bLo = b & 0xffffffffu, bHi = b >> 32;
  uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  uint64_t lo = (ll & 0xffffffffu) | (mid << 32);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  if (hi >= c) return false;  // the quotient would not fit 64 bits
  // Restoring division of hi:lo by c, one bit at a time.
  uint64_t rem = hi, quot = 0;
  for (int i = 63; i >= 0; --i) {
    bool carry = (rem >> 63) != 0;
    rem = (rem << 1) | ((lo >> i) & 1);
    // The remainder stays below c, but doubling it can pass 64 bits when c is above 2^63. The
    // carry records that lost bit, and the wrapped subtraction still gives the right remainder.
    if (carry || rem >= c) {
      rem -= c;
      quot |= 1ull << i;
    }
  }
  // Keeps results within the signed 64-bit range.
  if (quot > 0x7fffffffffffffffull) return false;
  *result = quot;
  return true;
}

bool ParseRational(const std::string& text, Rational* value) {
  uint64_t num = 0, den = 1;
  size_t slash = text.find('/');
  size_t dot = text.find('.');
  if (slash != std::string::npos) {
    if (!ParseDigits(text.substr(0, slash), kLimit * kLimit, &num, nullptr)) return false;
    if (!ParseDigits(text.substr(slash + 1), kLimit * kLimit, &den, nullptr) || den == 0) return false;
  } else if (dot != std::string::npos) {
    std::string whole = text.substr(0, dot), frac = text.substr(dot + 1);
    if (whole.empty()) whole = "0";
    int fracDigits = 0;
    uint64_t w = 0, f = 0;
    if (frac.empty() || frac.size() > 9) return false;
    if (!ParseDigits(whole, kLimit, &w, nullptr) || !ParseDigits(frac, kLimit, &f, &fracDigits)) return false;
    // 1.5 gives den 10 and num 1 x 10 + 5 = 15, reduced below to 3/2. At most nine decimals keep
    // den within kLimit.
    for (int i = 0; i < fracDigits; ++i) den *= 10;
    num = w * den + f;
  } else {
    if (!ParseDigits(text, kLimit, &num, nullptr)) return false;
  }
  uint64_t g = Gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  // Checked after reduction, so 2000000000/2 passes as 1000000000.
  if (num > kLimit || den > kLimit) return false;
  value->num = num;
  value->den = den;
  return true;
}

std::string FormatRational(const Rational& value) {
  if (value.den == 1) return std::to_string(value.num);
  return std::to_string(value.num) + "/" + std::to_string(value.den);
}

}  // namespace mivograph
