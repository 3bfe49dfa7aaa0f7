// The table-driven bodies of the module's exports: only mivo.ax links this file.
#include "class_factory.h"
#include "register.h"

// Looks the class up in table order and returns a new class object for its row. The interface is
// checked first, so an unsupported riid gives E_NOINTERFACE even for a class the table lacks.
HRESULT ModuleGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
  if (!pv) return E_POINTER;
  *pv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    const CFactoryTemplate* row = &g_Templates[i];
    if (!row->IsClassID(rClsID)) continue;
    auto* factory = new (std::nothrow) CClassFactory(row);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *pv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Both a LockServer lock and a live counted object keep the module loaded. Class objects derive
// from CBaseObject too.
HRESULT ModuleCanUnloadNow() {
  return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() > 0) ? S_FALSE : S_OK;
}

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
  switch (ulReason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(hInstance);
      g_hInst = hInstance;
      // Runs after g_hInst is recorded, so an init routine can already use the handle.
      for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
      }
      break;
    case DLL_PROCESS_DETACH:
      for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
      }
      break;
    default:
      break;
  }
  return TRUE;
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
  char pathA[MAX_PATH];
  DWORD length = GetModuleFileNameA(g_hInst, pathA, MAX_PATH);
  if (length == 0) return FromWin32(GetLastError());
  wchar_t path[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, pathA, -1, path, MAX_PATH) == 0) return FromWin32(GetLastError());

  // Registering writes the class entries before the mapper entries; unregistering goes the other
  // way and deletes the class keys last.
  if (bRegister) {
    for (int i = 0; i < g_cTemplates; ++i) {
      HRESULT hr = RegisterServer(g_Templates[i], path);
      if (FAILED(hr)) return hr;
    }
  }

  HRESULT hrInit = CoInitialize(nullptr);
  HRESULT hr;
  {
    // The mappers go before COM is uninitialised.
    ComPtr<IFilterMapper2> mapper2;
    ComPtr<IFilterMapper> mapper;
    hr = CreateMapper(&mapper2, &mapper);
    // Stops at the first failure. Rows without filter setup data have nothing to map and are
    // passed over.
    for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
      const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
      if (setup) hr = MapFilter(mapper2.Get(), mapper.Get(), g_Templates[i], setup, bRegister);
    }
  }
  CoFreeUnusedLibraries();
  // Balances only a successful CoInitialize, S_FALSE included. If the thread already runs COM in
  // another mode, the call fails and must not be undone here.
  if (SUCCEEDED(hrInit)) CoUninitialize();

  // The class keys go only once the mapper step has succeeded; otherwise its error is returned and
  // they stay.
  if (!bRegister && SUCCEEDED(hr)) {
    for (int i = 0; i < g_cTemplates; ++i) {
      wchar_t keyName[64];
      ClassKeyName(g_Templates[i].m_ClsID, keyName);
      DeleteKeyTree(HKEY_CLASSES_ROOT, keyName);
    }
    return S_OK;
  }
  return hr;
}
