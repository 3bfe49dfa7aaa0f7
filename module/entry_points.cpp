// The five exports of mivo.ax.
#include "streams.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved) {
  return DllEntryPoint(hInstance, dwReason, lpReserved);
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) { return ModuleGetClassObject(rClsID, riid, pv); }

STDAPI DllCanUnloadNow() { return ModuleCanUnloadNow(); }

// Works through g_Templates, whose rows come from the class table: TRUE adds the COM entries and
// filter mapper records, and FALSE in DllUnregisterServer removes them.
STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }

}  // extern "C"
