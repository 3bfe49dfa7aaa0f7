// A filter's control interface goes into kKnownInterfaces with one line, beside ITimeOffsetFilter.
#include "known_classes.h"

#include <ocidl.h>
#include <strmif.h>
#include <control.h>

#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>
#include <mivo/mivo_clsids.h>

namespace mivograph {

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
};
#undef I
const int kKnownInterfaceCount = sizeof kKnownInterfaces / sizeof kKnownInterfaces[0];

namespace {

struct LibraryClass {
  const CLSID* clsid;
  const wchar_t* name;
};

const LibraryClass kLibraryClasses[] = {
    {&CLSID_MivoVideoFrameEater, L"Mivo VideoFrameEater"},
    {&CLSID_MivoVideoFrameEaterProperties, L"Mivo VideoFrameEater Properties"},
    {&CLSID_MivoAudioResample, L"Mivo AudioResample"},
    {&CLSID_MivoAudioResampleProperties, L"Mivo AudioResample Properties"},
    {&CLSID_MivoBufferFilter, L"Mivo BufferFilter"},
    {&CLSID_MivoBufferFilterProperties, L"Mivo BufferFilter Properties"},
    {&CLSID_MivoVideoBufferFilter, L"Mivo VideoBufferFilter"},
    {&CLSID_MivoVideoBufferFilterProperties, L"Mivo VideoBufferFilter Properties"},
    {&CLSID_MivoVideoBufferFilterProperties1, L"Mivo VideoBufferFilter Properties1"},
    {&CLSID_MivoTimeOffset, L"Mivo TimeOffset"},
    {&CLSID_MivoTimeOffsetProperties, L"Mivo TimeOffset Properties"},
};

}  // namespace

const wchar_t* LibraryClassName(const CLSID& clsid) {
  for (const LibraryClass& c : kLibraryClasses)
    if (IsEqualCLSID(*c.clsid, clsid)) return c.name;
  return nullptr;
}

}  // namespace mivograph
