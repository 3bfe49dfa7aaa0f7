// mivo.ax loaded from beside the running program, and its classes created through its own
// DllGetClassObject, without the registry.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <string>

namespace mivo {

std::wstring ExeDirectory();
std::wstring LibraryPath();  // mivo.ax beside the program

// Loaded once and kept for the process; null with *hr set when it cannot be loaded.
HMODULE LoadLibraryBesideExe(HRESULT* hr);

HRESULT GetClassObjectBesideExe(REFCLSID clsid, REFIID iid, void** ppv);
HRESULT CreateBesideExe(REFCLSID clsid, REFIID iid, void** ppv, IUnknown* pOuter = nullptr);
HRESULT CanUnloadNowBesideExe();

}  // namespace mivo
