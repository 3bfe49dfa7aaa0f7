// The library's filters, for tests that run the same case through each of them: one row a filter,
// from its record (build/<preset>/profiles/filter_profiles.h), in the class table's order.
#pragma once
#include <mivo/mivo_clsids.h>

#include <filter_profiles.h>

#include <array>
#include <iterator>
#include <ostream>
#include <utility>

namespace mivo_test {

struct LibraryFilter {
  const char* name;
  const CLSID* clsid;
  bool video;  // takes YUY2 video; otherwise 16-bit PCM
  const mivo::FilterDescription* record;
};

constexpr LibraryFilter FilterFromRecord(const mivo::FilterDescription* record) {
  return {record->shortName, record->clsid, record->medium == mivo::TestMedium::AviYuy2, record};
}

template <size_t... I>
constexpr auto LibraryFiltersOf(std::index_sequence<I...>) {
  return std::array<LibraryFilter, sizeof...(I)>{FilterFromRecord(kFilterProfiles[I])...};
}

inline constexpr std::array<LibraryFilter, std::size(kFilterProfiles)> kLibraryFilters =
    LibraryFiltersOf(std::make_index_sequence<std::size(kFilterProfiles)>());

// Names a case in a test's output.
inline void PrintTo(const LibraryFilter& f, std::ostream* os) { *os << f.name; }

}  // namespace mivo_test
