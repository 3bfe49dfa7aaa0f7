/*
 * Converts setting values between text and mivo::SettingValue. ParseSettingValue picks a parser by
 * type; integers, times, switches and numeric priorities all end in ParseInt64 or
 * ParseScaledDecimal, which build the magnitude digit by digit through AppendDigit and apply the
 * sign last. No floating point is involved except for the Double type, so times stay exact.
 * FormatSettingValue goes the other way, but adds notes in brackets that the parsers do not
 * accept.
 */
#include "setting_values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mivograph {

namespace {

// One table serves both directions: names are looked up when parsing, values when formatting.
// Names must be lower case, as the input is lowered before the comparison.
struct PriorityName {
  const char* name;
  int value;
};

// Win32 thread priorities, by the names of their THREAD_PRIORITY_ constants.
const PriorityName kPriorities[] = {
    {"idle", THREAD_PRIORITY_IDLE},
    {"lowest", THREAD_PRIORITY_LOWEST},
    {"below_normal", THREAD_PRIORITY_BELOW_NORMAL},
    {"normal", THREAD_PRIORITY_NORMAL},
    {"above_normal", THREAD_PRIORITY_ABOVE_NORMAL},
    {"highest", THREAD_PRIORITY_HIGHEST},
    {"time_critical", THREAD_PRIORITY_TIME_CRITICAL},
};

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative char values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The largest magnitude either sign takes: -9223372036854775808 is refused like its positive twin,
// so negating never overflows.
const unsigned long long kMagnitudeLimit = 0x7fffffffffffffffull;

// *v = *v × base + digit; false when that would pass kMagnitudeLimit. Every base goes through it.
bool AppendDigit(unsigned long long* v, unsigned digit, unsigned base) {
  // Tests before multiplying, so nothing wraps. In base 10 with *v at 922337203685477580, digit 7
  // still fits the limit, while digit 8 lowers the quotient to 922337203685477579 and is refused.
  if (*v > (kMagnitudeLimit - digit) / base) return false;
  *v = *v * base + digit;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal "-12.345" scaled by 10^scaleDigits, exactly; false on anything else or overflow.
bool ParseScaledDecimal(const std::string& text, int scaleDigits, long long* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // The value is gathered as one integer without its dot; fraction counts the digits after the dot
  // and is -1 until one is seen. "1.5" at scale 7 gives v = 15 and fraction = 1, then six zeros
  // are appended for 15000000.
  unsigned long long v = 0;
  int digits = 0, fraction = -1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && fraction < 0) {
      fraction = 0;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    if (fraction >= 0) {
      // Zeros past the last unit change nothing and are skipped, so they do not count as digits
      // either.
      if (fraction == scaleDigits) {
        if (c != '0') return false;  // finer than the unit: not exact
        continue;
      }
      ++fraction;
    }
    if (!AppendDigit(&v, static_cast<unsigned>(c - '0'), 10)) return false;
    ++digits;
  }
  // Refuses an empty text, a lone sign and a lone dot, which would otherwise read as 0.
  if (digits == 0) return false;
  for (int f = fraction < 0 ? 0 : fraction; f < scaleDigits; ++f)
    if (!AppendDigit(&v, 0, 10)) return false;
  *value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

}  // namespace

bool ParseInt64(const std::string& text, long long* value) {
  if (text.empty()) return false;
  size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Needs at least one digit after the prefix; a bare "0x" goes on to the decimal parser, which
  // refuses the x.
  if (text.size() > start + 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X')) {
    // Hex digits only: no second sign, no space, nothing beyond 63 bits.
    unsigned long long v = 0;
    for (size_t i = start + 2; i < text.size(); ++i) {
      int digit = HexDigit(text[i]);
      if (digit < 0 || !AppendDigit(&v, static_cast<unsigned>(digit), 16)) return false;
    }
    *value = text[0] == '-' ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
  }
  // At scale 0 a fraction may hold only zeros: "5.0" is 5 and "5.5" is refused.
  return ParseScaledDecimal(text, 0, value);
}

bool ParseTime(const std::string& text, long long* value) {
  // Must come before the test for "s", which "ms" also ends with. One ms is 10^4 units and one s
  // is 10^7, hence the scales 4 and 7: "-100ms" gives -1000000.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0)
    return ParseScaledDecimal(text.substr(0, text.size() - 2), 4, value);
  if (text.size() > 1 && text.back() == 's') return ParseScaledDecimal(text.substr(0, text.size() - 1), 7, value);
  return ParseInt64(text, value);
}

bool ParseDouble(const std::string& text, double* value) {
  // strtod would skip leading white space, and for an empty text it would leave *end at the
  // terminator as if all had been read.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  double v = strtod(text.c_str(), &end);
  // Refuses range errors, trailing text, and the "inf" and "nan" that strtod accepts.
  if (errno || *end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Writes value->real for Double and value->integer for the other types. *value is changed only on
// success and *why only on failure.
bool ParseSettingValue(mivo::SettingType type, const std::string& text, mivo::SettingValue* value, std::string* why) {
  long long v = 0;
  switch (type) {
    case mivo::SettingType::Time:
      if (ParseTime(text, &v)) {
        value->integer = v;
        return true;
      }
      *why = "a time in 100-ns units, or with an ms or s suffix (-100ms, 1.5s)";
      return false;
    case mivo::SettingType::Integer:
      if (ParseInt64(text, &v) && v >= INT32_MIN && v <= INT32_MAX) {
        value->integer = v;
        return true;
      }
      *why = "a 32-bit integer";
      return false;
    case mivo::SettingType::Switch: {
      std::string l = Lower(text);
      if (l == "on" || l == "true" || l == "yes")
        v = 1;
      else if (l == "off" || l == "false" || l == "no")
        v = 0;
      else if (!ParseInt64(text, &v) || v < INT32_MIN || v > UINT32_MAX) {
        *why = "a switch: 0 or 1 (on/off, true/false, or any 32-bit number)";
        return false;
      }
      value->integer = static_cast<int32_t>(static_cast<uint32_t>(v));
      return true;
    }
    case mivo::SettingType::Double:
      if (ParseDouble(text, &value->real)) return true;
      *why = "a number";
      return false;
    case mivo::SettingType::Priority: {
      std::string l = Lower(text);
      // Lets the full constant name through as well: THREAD_PRIORITY_HIGHEST becomes "highest".
      if (l.compare(0, 16, "thread_priority_") == 0) l = l.substr(16);
      for (const PriorityName& p : kPriorities) {
        if (l == p.name) {
          value->integer = p.value;
          return true;
        }
      }
      // Numbers outside the table are accepted as long as they fit 32 bits.
      if (ParseInt64(text, &v) && v >= INT32_MIN && v <= INT32_MAX) {
        value->integer = v;
        return true;
      }
      *why =
          "a thread priority: idle, lowest, below_normal, normal, above_normal, highest, time_critical, or a "
          "number";
      return false;
    }
  }
  *why = "a value";
  return false;
}

std::string FormatSettingValue(mivo::SettingType type, const mivo::SettingValue& value) {
  char buf[96];
  switch (type) {
    case mivo::SettingType::Time: {
      long long t = value.integer;
      // Takes the magnitude in unsigned arithmetic, since negating the smallest long long would
      // overflow. The sign is printed apart because the whole part may be 0: -5000 prints as
      // "-5000 (-0.5000 ms)".
      unsigned long long a = t < 0 ? 0ull - static_cast<unsigned long long>(t) : static_cast<unsigned long long>(t);
      snprintf(buf, sizeof buf, "%lld (%s%llu.%04llu ms)", t, t < 0 ? "-" : "", a / 10000, a % 10000);
      return buf;
    }
    case mivo::SettingType::Switch:
      snprintf(buf, sizeof buf, "%lld (%s)", static_cast<long long>(value.integer), value.integer ? "on" : "off");
      return buf;
    case mivo::SettingType::Double:
      // The shortest form that reads back as the same double.
      for (int digits = 15; digits <= 17; ++digits) {
        // 0.1 already reads back at 15 digits; 17 are enough for any finite double, so the loop's
        // last text is right even without a break.
        snprintf(buf, sizeof buf, "%.*g", digits, value.real);
        if (strtod(buf, nullptr) == value.real) break;
      }
      return buf;
    case mivo::SettingType::Priority:
      for (const PriorityName& p : kPriorities) {
        if (value.integer == p.value) {
          snprintf(buf, sizeof buf, "%lld (%s)", static_cast<long long>(value.integer), p.name);
          return buf;
        }
      }
      // A priority without a name prints as a plain number below.
      break;
    case mivo::SettingType::Integer:
      break;
  }
  snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value.integer));
  return buf;
}

const char* SettingTypeName(mivo::SettingType type) {
  switch (type) {
    case mivo::SettingType::Time:
      return "time";
    case mivo::SettingType::Integer:
      return "integer";
    case mivo::SettingType::Switch:
      return "switch";
    case mivo::SettingType::Double:
      return "double";
    case mivo::SettingType::Priority:
      return "priority";
  }
  return "?";
}

}  // namespace mivograph
