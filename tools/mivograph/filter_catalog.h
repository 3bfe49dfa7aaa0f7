// The library's filters that mivograph knows by short name, each by its record: names, class,
// pages and settings.
#pragma once
#include <string>

#include <filter_record.h>

namespace mivograph {

extern const mivo::FilterDescription* const kFilterCatalog[];
extern const int kFilterCatalogSize;

// By short name (any case) or braced CLSID; null when the catalog has no such filter.
const mivo::FilterDescription* FindFilter(const std::string& name);
const mivo::FilterDescription* FindFilter(const CLSID& clsid);

}  // namespace mivograph
