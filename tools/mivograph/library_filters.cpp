/*
 * Tries an object's COM registration first, then the loader beside the executable; when both fail,
 * the second error is returned and *how stays unwritten.
 */
#include "library_filters.h"

namespace mivograph {

HRESULT CreateLibraryObject(const CLSID& clsid, REFIID iid, void** ppv, CreatedThrough* how) {
  *ppv = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
  if (SUCCEEDED(hr)) {
    *how = CreatedThrough::Registration;
    return hr;
  }
  hr = mivo::CreateBesideExe(clsid, iid, ppv);
  if (SUCCEEDED(hr)) *how = CreatedThrough::LibraryBesideExe;
  return hr;
}

}  // namespace mivograph
