/*
 * Reads the settings given to a host element against that element's table and keeps the typed
 * results for its build. The constructor first gathers the texts by table row, then Read converts
 * and range-checks each row, and the accessors find a row again by name. m_values runs parallel to
 * m_table, so one index serves both, and the table must outlive the object because only its
 * pointer is kept.
 */
#include "element_settings.h"

#include <cstdio>
#include <cstring>

#include "errors.h"
#include "setting_values.h"

namespace mivograph {

namespace {

std::string Short(long long n) {
  char buf[32];
  // %g keeps six significant digits, so 48000 prints as is but 1000000 prints as 1e+06. That is
  // fine for messages, not for values to be read back.
  snprintf(buf, sizeof buf, "%g", static_cast<double>(n));
  return buf;
}

}  // namespace

HostSettings::HostSettings(const char* element, const HostSetting* table, int count, const ElementSpec& spec)
    : m_element(element), m_table(table), m_count(count), m_values(static_cast<size_t>(count)) {
  for (const auto& kv : spec.settings) {
    int row = -1;
    // The match is exact, unlike the settings of library filters, which are found in any case.
    for (int i = 0; i < count && row < 0; ++i)
      if (kv.first == table[i].name) row = i;
    if (row < 0) {
      std::string names = count == 0 ? "it has none" : "it has:";
      for (int i = 0; i < count; ++i)
        if (!table[i].hidden) names += std::string(" ") + table[i].name;
      FailUsage(std::string(element) + ": unknown setting '" + kv.first + "' (" + names + ")");
    }
    m_values[static_cast<size_t>(row)].given = true;
    m_values[static_cast<size_t>(row)].text = kv.second;  // the last one given wins
  }
  // Parsing waits until all texts are gathered, so only the last text of a repeated setting is
  // checked: rate=abc followed by rate=48000 passes.
  for (int i = 0; i < count; ++i) Read(table[i], &m_values[static_cast<size_t>(i)]);
}

void HostSettings::Read(const HostSetting& s, Value* v) const {
  if (!v->given) {
    if (s.required) FailUsage(std::string(m_element) + ": " + s.name + "= is required");
    return;
  }
  const std::string& text = v->text;
  switch (s.value) {
    case HostValue::Path:
      // An empty path, as in "path=", is refused even where the setting is optional.
      if (text.empty()) FailUsage(std::string(m_element) + ": " + s.name + "= is required");
      return;
    case HostValue::Integer:
      if (!ParseInt64(text, &v->integer)) Bad(s.name, text, "an integer");
      if (v->integer < s.min || v->integer > s.max)
        Bad(s.name, text, "an integer from " + std::to_string(s.min) + " to " + std::to_string(s.max));
      return;
    case HostValue::Double:
      if (!ParseDouble(text, &v->real) || v->real < static_cast<double>(s.min) || v->real > static_cast<double>(s.max))
        Bad(s.name, text, "a number from " + Short(s.min) + " to " + Short(s.max));
      return;
    case HostValue::Rational:
      if (!ParseRational(text, &v->ratio)) Bad(s.name, text, "a number: N, N/D or a decimal");
      return;
    case HostValue::PositiveRational:
      // Testing the numerator is enough to refuse zero, as the value is held as an unsigned
      // fraction.
      if (!ParseRational(text, &v->ratio) || v->ratio.num == 0)
        Bad(s.name, text, "a positive number: N, N/D or a decimal");
      return;
    case HostValue::VideoFormat:
      if (!ParseVideoFormat(text, &v->format)) Bad(s.name, text, "YUY2, UYVY or YV12");
      return;
    case HostValue::Time:
      // The result goes into the integer field, so a build reads a time through Integer(): 10ms
      // comes back as 100000.
      if (!ParseTime(text, &v->integer) || v->integer < s.min || v->integer > s.max)
        Bad(s.name, text, "a time from " + std::to_string(s.min) + " to " + std::to_string(s.max) +
                              " 100-ns units, or with an ms or s suffix (10ms)");
      return;
    case HostValue::Stream:
      if (!ParseStreamChoice(text, &v->stream)) Bad(s.name, text, "video, audio or a stream number from 0");
      return;
  }
}

const HostSettings::Value& HostSettings::At(const char* key) const {
  for (int i = 0; i < m_count; ++i)
    if (strcmp(key, m_table[i].name) == 0) return m_values[static_cast<size_t>(i)];
  // Ends as a runtime failure, not a usage one, because no command line can cause it: the key
  // comes from the element's code.
  Fail(std::string(m_element) + ": its build reads '" + key + "', which its settings table lacks");
}

long long HostSettings::Integer(const char* key, long long fallback) const {
  const Value& v = At(key);
  // The fallback is the caller's. The table's defaultValue is help text and is not consulted, so
  // the two must be kept in step by hand.
  return v.given ? v.integer : fallback;
}

double HostSettings::Double(const char* key, double fallback) const {
  const Value& v = At(key);
  return v.given ? v.real : fallback;
}

Rational HostSettings::Ratio(const char* key, Rational fallback) const {
  const Value& v = At(key);
  return v.given ? v.ratio : fallback;
}

VideoFormat HostSettings::Format(const char* key, VideoFormat fallback) const {
  const Value& v = At(key);
  return v.given ? v.format : fallback;
}

// Takes no fallback: a setting not given yields a default-constructed StreamChoice.
StreamChoice HostSettings::Stream(const char* key) const { return At(key).stream; }

void HostSettings::Bad(const char* key, const std::string& value, const std::string& expected) const {
  FailUsage(std::string(m_element) + ": " + key + "='" + value + "' is not " + expected);
}

}  // namespace mivograph
