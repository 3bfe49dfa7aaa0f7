/*
 * Finds mivo.ax next to the running executable, loads it on first need and calls its exported
 * entry points directly. Class creation asks the library for a class factory and then the factory
 * for the object; each exported call goes through Entry, which shares one module handle.
 */
#include "module_loader.h"

#include "com_ptr.h"

namespace mivo {

namespace {

FARPROC Entry(const char* name, HRESULT* hr) {
  HMODULE module = LoadLibraryBesideExe(hr);
  if (!module) return nullptr;
  FARPROC fn = GetProcAddress(module, name);
  // This replaces the S_OK left by the successful load; callers return hr when fn is null, so a
  // missing export would otherwise pass for success.
  if (!fn) *hr = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return fn;
}

}  // namespace

std::wstring ExeDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  size_t slash = dir.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : dir.substr(0, slash);
}

std::wstring LibraryPath() { return ExeDirectory() + L"\\mivo.ax"; }

HMODULE LoadLibraryBesideExe(HRESULT* hr) {
  // A failure is kept too, so every caller reports the same cause.
  static HRESULT loadResult = S_OK;
  // The initializer runs once, even with several threads calling, and a failed load is not tried
  // again.
  static HMODULE module = [] {
    HMODULE m = LoadLibraryW(LibraryPath().c_str());
    if (!m) loadResult = HRESULT_FROM_WIN32(GetLastError());
    return m;
  }();
  *hr = module ? S_OK : loadResult;
  return module;
}

// ppv goes to the library untouched, so a test sees what its DllGetClassObject does with it.
HRESULT GetClassObjectBesideExe(REFCLSID clsid, REFIID iid, void** ppv) {
  using Fn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  HRESULT hr = S_OK;
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(Entry("DllGetClassObject", &hr)));
  return fn ? fn(clsid, iid, ppv) : hr;
}

HRESULT CreateBesideExe(REFCLSID clsid, REFIID iid, void** ppv, IUnknown* pOuter) {
  ComPtr<IClassFactory> factory;
  HRESULT hr = GetClassObjectBesideExe(clsid, IID_IClassFactory, factory.ReleaseAndGetVoidAddress());
  // On failure there is no factory to call, and the caller's ppv has not been touched.
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(pOuter, iid, ppv);
}

HRESULT CanUnloadNowBesideExe() {
  using Fn = HRESULT(STDAPICALLTYPE*)();
  HRESULT hr = S_OK;
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(Entry("DllCanUnloadNow", &hr)));
  return fn ? fn() : hr;
}

}  // namespace mivo
