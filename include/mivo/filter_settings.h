// A filter's settings as a host meets them: name, type, unit, default, and how to read and write
// each through the filter's own control interface. Each filter keeps its table beside itself
// (filters/<name>/<name>_settings.h); mivograph, the README and the tests read from that table.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace mivo {

enum class SettingType {
  Time,     // REFERENCE_TIME, 100-ns units; hosts also accept an "ms" or "s" suffix
  Integer,  // 32-bit signed
  Switch,   // 32-bit, 0 off, non-zero on (unless the filter says on only at exactly 1)
  Double,
  Priority,  // a Win32 thread priority
};

struct SettingValue {
  int64_t integer = 0;  // Time, Integer, Switch, Priority
  double real = 0.0;    // Double
};

struct FilterSetting {
  const char* name;  // as mivograph spells it: offset, buffers, rate ...
  SettingType type;
  const char* method;        // the control-interface setter, for documentation
  const char* unit;          // "100 ns", "buffers", "Hz", "" ...
  const char* defaultValue;  // as text, for documentation
  const char* meaning;       // one line
  // Both QueryInterface the filter for its control interface and return its HRESULT.
  HRESULT (*get)(IUnknown* filter, SettingValue* value);
  HRESULT (*set)(IUnknown* filter, const SettingValue& value);  // null: read-only
};

struct FilterDescription {
  const char* shortName;  // TimeOffset, BufferFilter, AudioResample, VideoFrameEater, VideoBufferFilter
  const wchar_t* displayName;
  const CLSID* clsid;
  const FilterSetting* settings;
  int settingCount;
};

}  // namespace mivo
