// The platform's interfaces are listed here; the library's filters' control interfaces come from
// their records, so a new filter's are probed without a line here.
#include "known_classes.h"

#include <ocidl.h>
#include <strmif.h>
#include <control.h>

#include <iterator>

#include <mivo/imivostatistics.h>

#include "filter_catalog.h"

namespace mivograph {

namespace {

#define I(x) \
  { &IID_##x, #x }
const KnownInterface kPlatformInterfaces[] = {
    I(IUnknown),
    I(IPersist),
    I(IMediaFilter),
    I(IBaseFilter),
    I(IAMovieSetup),
    I(ISpecifyPropertyPages),
    I(IPropertyPage),
    I(IMediaSeeking),
    I(IMediaPosition),
    I(IQualityControl),
    I(IAMFilterMiscFlags),
    I(IPersistStream),
    I(IPersistPropertyBag),
    I(IFileSourceFilter),
    I(IAMStreamSelect),
    I(IReferenceClock),
    I(IDispatch),
    I(IClassFactory),
    I(IMarshal),
};
// After the filters' control interfaces: the interfaces every filter of the library may answer.
const KnownInterface kLibraryInterfaces[] = {
    I(IMivoStatistics),
    I(IAMDroppedFrames),
};
#undef I

std::vector<KnownInterface> AllKnownInterfaces() {
  std::vector<KnownInterface> all(std::begin(kPlatformInterfaces), std::end(kPlatformInterfaces));
  for (int i = 0; i < kFilterCatalogSize; ++i) {
    const mivo::FilterDescription& d = *kFilterCatalog[i];
    for (int c = 0; c < d.controlCount; ++c) {
      bool listed = false;
      for (const KnownInterface& k : all) listed = listed || IsEqualIID(*k.iid, *d.controls[c].iid);
      if (!listed) all.push_back({d.controls[c].iid, d.controls[c].name});
    }
  }
  all.insert(all.end(), std::begin(kLibraryInterfaces), std::end(kLibraryInterfaces));
  return all;
}

}  // namespace

const std::vector<KnownInterface>& KnownInterfaces() {
  static const std::vector<KnownInterface> all = AllKnownInterfaces();
  return all;
}

// Compares each filter's own class first, then its property pages. The result points into the
// catalog's record, so the caller must not free it.
const wchar_t* LibraryClassName(const CLSID& clsid) {
  for (int i = 0; i < kFilterCatalogSize; ++i) {
    const mivo::FilterDescription& d = *kFilterCatalog[i];
    if (IsEqualCLSID(*d.clsid, clsid)) return d.displayName;
    // A filter without pages has a pageCount of 0 and skips this loop.
    for (int p = 0; p < d.pageCount; ++p)
      if (IsEqualCLSID(*d.pages[p].clsid, clsid)) return d.pages[p].displayName;
  }
  return nullptr;
}

}  // namespace mivograph
