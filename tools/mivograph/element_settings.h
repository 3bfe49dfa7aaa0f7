// The settings of mivograph's own elements: each one's help line and how its text is read, and
// the values of one element's settings once every one of them has been read and checked.
#pragma once
#include <string>
#include <vector>

#include "exact_time.h"
#include "media_format.h"
#include "pipeline_parse.h"
#include "stream_choice.h"

namespace mivograph {

// How a setting's text becomes its value; the checks that come with each.
enum class HostValue {
  Path,              // any text but the empty one
  Integer,           // ParseInt64, from min to max
  Double,            // ParseDouble, from min to max
  Rational,          // ParseRational, 0 allowed
  PositiveRational,  // ParseRational, 0 refused
  VideoFormat,       // YUY2, UYVY or YV12
  Stream,            // ParseStreamChoice
  Time,              // ParseTime (100-ns units, ms, s), from min to max units; read with Integer
};

struct HostSetting {
  const char* name;
  const char* type;          // as help shows it
  const char* defaultValue;  // as help shows it
  const char* meaning;
  HostValue value;
  long long min = 0, max = 0;  // Integer, Double and Time: the values accepted
  bool required = false;
  bool hidden = false;  // a test's knob: read like the others, left out of help and the lists
};

// One element's settings, read and checked against its table; what its build reads.
class HostSettings {
 public:
  // Throws a usage Failure naming the element and setting: an unknown name, a missing required
  // setting, a value that does not parse or lies outside its range. The last value given wins.
  HostSettings(const char* element, const HostSetting* table, int count, const ElementSpec& spec);

  bool Has(const char* key) const { return At(key).given; }
  const std::string& Text(const char* key) const { return At(key).text; }
  long long Integer(const char* key, long long fallback) const;
  double Double(const char* key, double fallback) const;
  Rational Ratio(const char* key, Rational fallback) const;
  VideoFormat Format(const char* key, VideoFormat fallback) const;
  StreamChoice Stream(const char* key) const;
  [[noreturn]] void Bad(const char* key, const std::string& value, const std::string& expected) const;

 private:
  struct Value {
    bool given = false;
    std::string text;
    long long integer = 0;
    double real = 0;
    Rational ratio;
    VideoFormat format = VideoFormat::YUY2;
    StreamChoice stream;
  };
  void Read(const HostSetting& setting, Value* value) const;
  // A name of the element's own table; anything else is a slip in the element's build.
  const Value& At(const char* key) const;

  const char* m_element = "";
  const HostSetting* m_table = nullptr;
  int m_count = 0;
  std::vector<Value> m_values;  // one for each row of the table
};

}  // namespace mivograph
