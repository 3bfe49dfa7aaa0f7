// Which rows of the shared statistics group a filter's page shows and hides
// (page_statistics_test). Each filter that shows more than the stream's samples keeps its row in
// its test folder (tests/<filter>/page_rows_case.cpp, which defines PageRowsCaseRows_<filter>());
// each page of a filter without one shows at least the samples row.
#pragma once
#include <windows.h>

#include <vector>

#include "statistics_resource.h"

namespace mivo_test {

struct RowsCase {
  const char* name;
  const CLSID* filter;
  const CLSID* page;
  std::vector<int> shown;
  std::vector<int> hidden;
};

// One filter's cases, one a page.
using PageRowsCases = std::vector<RowsCase>;

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<PageRowsCases>& PageRowsCaseRows();

}  // namespace mivo_test
