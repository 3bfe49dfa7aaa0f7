// What one filter's output must be in the platform graph cases (platform_filter_cases.h), and the
// settings it is run with, keyed by its record's class: the expectation is the filter's own. Each
// filter whose output differs keeps its row in its test folder (tests/<filter>/platform_case.cpp,
// which defines OwnOutputRows_<filter>()); a filter without one runs with its defaults and must
// pass its medium's bytes through as they came.
#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include <filter_record.h>

namespace mivo_test {

constexpr REFERENCE_TIME kOffset = 250000;  // the time offset filter's setting in these graphs

enum class Output { TimesShifted, Bytes, Resampled, Paced, PacedPictures };

// A setting a case changes before the filter is connected, written through its record's table.
struct CaseSetting {
  const char* name;  // the row's name in the record's settings table
  mivo::SettingValue value;
};

struct OwnOutput {
  const CLSID* clsid;
  Output output;
  const CaseSetting* settings;
  int settingCount;
};

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<OwnOutput>& OwnOutputRows();

}  // namespace mivo_test
