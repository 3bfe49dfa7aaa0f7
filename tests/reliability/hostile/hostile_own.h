// What one filter's own hostile cases take beyond its medium, keyed by its record's class: the
// subtypes its hostile types are drawn from and what its good sample must come out as. Each
// filter that has them keeps its row in its test folder (tests/<filter>/hostile_case.cpp, which
// defines HostileOwnRows_<filter>()); a filter without one is driven with its medium's own
// subtype, and only the good sample's arrival is checked.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace mivo_test {

struct HostileOwn {
  const CLSID* clsid;
  std::vector<GUID> subtypes;
  std::vector<uint8_t> (*expected)(const std::vector<uint8_t>&);  // null: only its arrival is checked
};

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<HostileOwn>& HostileOwnRows();

// The good sample comes out as it went in.
std::vector<uint8_t> Unchanged(const std::vector<uint8_t>& in);

}  // namespace mivo_test
