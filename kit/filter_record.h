// What a filter's record is made of: names, class identifier, pages, control interfaces, the
// medium the tests drive it with, the statistics groups it fills, and its settings with name,
// type, unit, default, the values the reliability suites set, and how to read and write each
// through the filter's own control interface. Each filter keeps its record beside itself (filters/<name>/<name>_record.h); the
// module, mivograph, the tests and the report scripts read from it (the build writes the lists
// they take, see cmake/filter_profiles.cmake), and the filter's docs page shows its settings
// table. Hosts need none of this: they use the control interfaces in include/mivo/.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <com_ptr.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The setting as the filter's docs page shows it, one row of its settings table (setting, method,
// unit, default): the methods as a host calls them, the unit with what a host must know about it.
// A row without methods continues the row above it (one method sets them all): their names and
// defaults join that row's cells.
struct SettingDocs {
  const char* methods = nullptr;
  const char* unit = "";
  const char* defaultText = nullptr;  // the cell instead of the default; "" leaves it empty
};

// The values a reliability suite sets on one setting, one a cycle in turn (cycle modulo count).
struct SuiteValues {
  const SettingValue* values = nullptr;
  int count = 0;
  constexpr SuiteValues() = default;
  template <size_t Count>
  constexpr SuiteValues(const SettingValue (&v)[Count]) : values(v), count(static_cast<int>(Count)) {}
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
  SettingDocs docs = {};
  // What the stress graphs set from another thread while the graph streams; none: only read.
  SuiteValues stress = {};
};

// A property page a filter names in GetPages, with its display name in the class table.
struct FilterPage {
  const wchar_t* displayName;
  const CLSID* clsid;
};

// A control interface the filter answers, as tools that probe an object name it.
struct FilterControl {
  const IID* iid;
  const char* name;  // ITimeOffsetFilter ...
};

// The medium every suite that runs all filters drives this one with: a file the platform's
// parser reads, or its samples pushed by the test source.
enum class TestMedium {
  Wave,     // 16-bit PCM; a WAVE file
  AviYuy2,  // YUY2 frames; an AVI file
};

// Where the filter's output samples come from, which decides how a suite waits for them.
enum class Delivery {
  OnUpstreamThread,  // delivered inside upstream's Receive
  FromWorker,        // queued and delivered by a worker thread of the filter's own
};

struct FilterDescription {
  const char* shortName;  // as mivograph and the tests' case names spell it: TimeOffset ...
  const char* suiteName;  // as the reliability programs and their reports spell it: time-offset ...
  const wchar_t* displayName;
  const CLSID* clsid;
  const FilterSetting* settings;
  int settingCount;
  const FilterPage* pages;
  int pageCount;
  const FilterControl* controls;
  int controlCount;
  TestMedium medium;
  Delivery delivery;
  DWORD statisticsParts;  // the MIVO_PART_ groups its IMivoStatistics fills, MIVO_PART_STREAM among them
};

// A record's rows of one kind: an array, or nullptr for a filter that has none (no page, no
// control interface), since an array cannot be empty.
template <typename Row>
struct RecordRows {
  const Row* rows = nullptr;
  int count = 0;
  constexpr RecordRows(std::nullptr_t) {}
  template <size_t Count>
  constexpr RecordRows(const Row (&r)[Count]) : rows(r), count(static_cast<int>(Count)) {}
};

// The counts come from the arrays, so a row added to a table is counted.
constexpr FilterDescription DescribeFilter(const char* shortName, const char* suiteName, const wchar_t* displayName,
                                           const CLSID* clsid, RecordRows<FilterSetting> settings,
                                           RecordRows<FilterPage> pages, RecordRows<FilterControl> controls,
                                           TestMedium medium, Delivery delivery, DWORD statisticsParts) {
  return {shortName,   suiteName,     displayName,    clsid,  settings.rows, settings.count, pages.rows,
          pages.count, controls.rows, controls.count, medium, delivery,      statisticsParts};
}

// Checked where it is written: a filter may have no settings, page or control interface.
namespace record_detail {
inline constexpr FilterDescription kBare = DescribeFilter("Bare", "bare", L"Bare", nullptr, nullptr, nullptr, nullptr,
                                                          TestMedium::Wave, Delivery::OnUpstreamThread, 0);
static_assert(kBare.settingCount == 0 && kBare.pageCount == 0 && kBare.controlCount == 0 && !kBare.pages);
}  // namespace record_detail

// A setting's default, written once as decimal text: the filter's constructor takes the value,
// the settings table and its readers the text.
template <typename T>
struct SettingDefault {
  T value;
  const char* text;
};

namespace setting_detail {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An integer exactly; a decimal fraction as its digits over a power of ten, which rounds to the
// same double as the literal with that text.
template <typename T>
constexpr T DecimalValue(const char* text) {
  const bool negative = *text == '-';
  if (negative) ++text;
  int64_t digits = 0;
  double scale = 1.0;
  bool fraction = false;
  for (; *text; ++text) {
    if (*text == '.' && !fraction) {
      fraction = true;
    } else if (IsDigit(*text)) {
      digits = digits * 10 + (*text - '0');
      if (fraction) scale *= 10.0;
    } else {
      throw "a default is decimal text";  // fails the constant evaluation at compile time
    }
  }
  if constexpr (std::is_floating_point_v<T>) {
    const double value = static_cast<double>(digits) / scale;
    return static_cast<T>(negative ? -value : value);
  } else {
    if (fraction) throw "an integer default has no fraction";
    return static_cast<T>(negative ? -digits : digits);
  }
}

// Checked where it is written: a fraction lands on the literal's double, an integer stays exact.
static_assert(DecimalValue<double>("29.97") == 29.97 && DecimalValue<double>("-0.1") == -0.1);
static_assert(DecimalValue<int64_t>("-9007199254740993") == -9007199254740993);

}  // namespace setting_detail

template <typename T>
constexpr SettingDefault<T> DefaultOf(const char* text) {
  return {setting_detail::DecimalValue<T>(text), text};
}

// The one accessor of every settings table: QueryInterface the filter for Interface, then call
// the row's getter or setter on it. A getter or setter is a method of Interface taking one value
// (T* or T), or a function taking the interface first, for a setting that is one field of a method.
template <typename Interface, const IID& iid>
struct ControlInterface {
  template <auto getter>
  static HRESULT Get(IUnknown* filter, SettingValue* value) {
    ComPtr<Interface> control;
    HRESULT hr = filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return Read(control.Get(), getter, value);
  }

  template <auto setter>
  static HRESULT Set(IUnknown* filter, const SettingValue& value) {
    ComPtr<Interface> control;
    HRESULT hr = filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return Write(control.Get(), setter, value);
  }

 private:
  template <typename T>
  static void Store(T v, SettingValue* value) {
    if constexpr (std::is_floating_point_v<T>)
      value->real = v;
    else
      value->integer = v;
  }
  template <typename T>
  static T Load(const SettingValue& value) {
    if constexpr (std::is_floating_point_v<T>)
      return static_cast<T>(value.real);
    else
      return static_cast<T>(value.integer);
  }

  template <typename T>
  static HRESULT Read(Interface* control, HRESULT (STDMETHODCALLTYPE Interface::*getter)(T*), SettingValue* value) {
    T v{};
    HRESULT hr = (control->*getter)(&v);
    Store(v, value);
    return hr;
  }
  template <typename T>
  static HRESULT Read(Interface* control, HRESULT (*getter)(Interface*, T*), SettingValue* value) {
    T v{};
    HRESULT hr = getter(control, &v);
    Store(v, value);
    return hr;
  }
  template <typename T>
  static HRESULT Write(Interface* control, HRESULT (STDMETHODCALLTYPE Interface::*setter)(T),
                       const SettingValue& value) {
    return (control->*setter)(Load<T>(value));
  }
  template <typename T>
  static HRESULT Write(Interface* control, HRESULT (*setter)(Interface*, T), const SettingValue& value) {
    return setter(control, Load<T>(value));
  }
};

// For a setting the filter does not store, so there is nothing to read back.
inline HRESULT NotReadable(IUnknown*, SettingValue*) { return E_NOTIMPL; }

}  // namespace mivo
