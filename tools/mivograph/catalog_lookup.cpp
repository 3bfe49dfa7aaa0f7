/*
 * Looks up a filter's description by short name, ignoring case, or by CLSID; a linear search
 * returns the first match, or null if there is none.
 */
#include <cctype>

#include "filter_catalog.h"

namespace mivograph {

namespace {

bool SameText(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  // Both must end together: "ab" against "abc" stops at 2 with 'c' left, so they differ.
  return i == a.size() && !b[i];
}

}  // namespace

const mivo::FilterDescription* FindFilter(const std::string& name) {
  for (int i = 0; i < kFilterCatalogSize; ++i)
    if (SameText(name, kFilterCatalog[i]->shortName)) return kFilterCatalog[i];
  return nullptr;
}

const mivo::FilterDescription* FindFilter(const CLSID& clsid) {
  for (int i = 0; i < kFilterCatalogSize; ++i)
    if (IsEqualCLSID(*kFilterCatalog[i]->clsid, clsid)) return kFilterCatalog[i];
  return nullptr;
}

}  // namespace mivograph
