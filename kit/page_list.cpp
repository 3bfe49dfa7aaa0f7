/*
 * Copies class ids into an array the caller owns.
 */
#include "page_list.h"

HRESULT FillPageList(CAUUID* pPages, const CLSID* const* pages, ULONG count) {
  if (!pPages) return E_INVALIDARG;
  pPages->cElems = count;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(count * sizeof(GUID)));
  if (!pPages->pElems) {
    // The count set above must not outlive the failed array.
    pPages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  for (ULONG i = 0; i < count; ++i) pPages->pElems[i] = *pages[i];
  return S_OK;
}
