// The catalog's records come from the build: each filter's mivo_filter() names its record.
#include "filter_catalog.h"

#include "filter_records.h"

namespace mivograph {

const mivo::FilterDescription* const kFilterCatalog[] = {
#include "filter_records.inc"
};

const int kFilterCatalogSize = sizeof kFilterCatalog / sizeof kFilterCatalog[0];

}  // namespace mivograph
