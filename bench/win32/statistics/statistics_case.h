// One filter's stream in bench_statistics and the settings it runs with. Each filter whose stream
// or settings are its own keeps its case in its bench folder (bench/win32/<filter>/statistics_case.cpp,
// which defines StatisticsCaseRows_<filter>()); a filter without one runs its medium's stream with
// its defaults.
#pragma once
#include <vector>

#include "streams.h"

namespace mivo_test {

struct StatisticsCase {
  const char* name;
  const CLSID* clsid;
  bool video;
  const char* input;
  int samples;  // about a quarter of a second of streaming each on a quiet machine
  void (*configure)(const ComPtr<IBaseFilter>& filter);  // null: its defaults
};

// Every filter's own case, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<StatisticsCase>& StatisticsCaseRows();

}  // namespace mivo_test
