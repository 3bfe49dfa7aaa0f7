#include "library_filters.h"

namespace mivograph {

std::wstring ExeDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  size_t slash = dir.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : dir.substr(0, slash);
}

std::wstring LibraryPath() { return ExeDirectory() + L"\\mivo.ax"; }

HMODULE LoadLibraryBesideExe(HRESULT* hr) {
  static HMODULE module = nullptr;
  static HRESULT loadResult = S_OK;
  if (!module && loadResult == S_OK) {
    module = LoadLibraryW(LibraryPath().c_str());
    if (!module) loadResult = HRESULT_FROM_WIN32(GetLastError());
  }
  *hr = module ? S_OK : loadResult;
  return module;
}

HRESULT CreateLibraryObject(const CLSID& clsid, REFIID iid, void** ppv, CreatedThrough* how) {
  *ppv = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, ppv);
  if (SUCCEEDED(hr)) {
    *how = CreatedThrough::Registration;
    return hr;
  }
  HMODULE module = LoadLibraryBesideExe(&hr);
  if (!module) return hr;
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!get) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  IClassFactory* factory = nullptr;
  hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, ppv);
  factory->Release();
  if (SUCCEEDED(hr)) *how = CreatedThrough::LibraryBesideExe;
  return hr;
}

}  // namespace mivograph
