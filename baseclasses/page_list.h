// The page list ISpecifyPropertyPages::GetPages hands out: allocated with CoTaskMemAlloc, freed
// by the caller.
#pragma once
#include <ocidl.h>

#include "platform.h"

// A null pPages gives E_INVALIDARG; a failed allocation a count of 0 and E_OUTOFMEMORY.
HRESULT FillPageList(CAUUID* pPages, const CLSID* const* pages, ULONG count);
