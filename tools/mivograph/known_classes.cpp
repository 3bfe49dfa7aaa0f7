// A filter's control interface goes into kKnownInterfaces with one line, beside ITimeOffsetFilter.
#include "known_classes.h"

#include <ocidl.h>
#include <strmif.h>
#include <control.h>

#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/imivostatistics.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>

#include "filter_catalog.h"

namespace mivograph {

// One spelling gives both the identifier and the printed name: I(IPersist) becomes {
// &IID_IPersist, "IPersist" }. A new interface therefore needs an IID_ constant of that form.
#define I(x) \
  { &IID_##x, #x }
const KnownInterface kKnownInterfaces[] = {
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
    I(ITimeOffsetFilter),
    I(IBufferFilter),
    I(IBufferFilter2),
    I(IAudioResample),
    I(IVideoFrameEater),
    I(IMivoStatistics),
    I(IAMDroppedFrames),
};
#undef I
// Taken from the array itself, so adding a line above needs no other change.
const int kKnownInterfaceCount = sizeof kKnownInterfaces / sizeof kKnownInterfaces[0];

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
