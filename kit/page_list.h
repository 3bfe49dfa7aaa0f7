// The page list ISpecifyPropertyPages::GetPages hands out: allocated with CoTaskMemAlloc, freed
// by the caller.
#pragma once
#include <ocidl.h>

#include "platform.h"

// A null pPages gives E_INVALIDARG; a failed allocation a count of 0 and E_OUTOFMEMORY.
HRESULT FillPageList(CAUUID* pPages, const CLSID* const* pages, ULONG count);

// The pages of a filter's record, in its order: anything with a clsid member.
template <typename Page, ULONG Count>
HRESULT FillPageList(CAUUID* pPages, const Page (&pages)[Count]) {
  const CLSID* clsids[Count];
  for (ULONG i = 0; i < Count; ++i) clsids[i] = pages[i].clsid;
  return FillPageList(pPages, clsids, Count);
}
