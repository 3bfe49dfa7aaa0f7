// Text forms of the settings types of a filter's settings table: what `run` accepts after
// `name=` and what `inspect` prints.
#pragma once
#include <string>

#include <filter_record.h>

namespace mivograph {

// False when text is not a value of that type; *why then says what was expected.
bool ParseSettingValue(mivo::SettingType type, const std::string& text, mivo::SettingValue* value, std::string* why);
std::string FormatSettingValue(mivo::SettingType type, const mivo::SettingValue& value);
const char* SettingTypeName(mivo::SettingType type);

// Signed 64-bit integer in decimal or 0x hex, nothing else around it.
bool ParseInt64(const std::string& text, long long* value);
// A time: 100-ns units, or a decimal number with an "ms" or "s" suffix (exact to 100 ns).
bool ParseTime(const std::string& text, long long* value);
bool ParseDouble(const std::string& text, double* value);

}  // namespace mivograph
