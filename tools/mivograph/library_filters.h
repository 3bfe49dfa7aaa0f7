// Creating the library's objects: through COM when mivo.ax is registered, otherwise from the
// mivo.ax beside mivograph.exe, so `run` needs no registration.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <string>

namespace mivograph {

std::wstring ExeDirectory();
std::wstring LibraryPath();  // mivo.ax beside the program

enum class CreatedThrough { Registration, LibraryBesideExe };

// Both ways failing gives the failure of the second; *how says which way worked.
HRESULT CreateLibraryObject(const CLSID& clsid, REFIID iid, void** ppv, CreatedThrough* how);

// mivo.ax beside the program, loaded once and kept; null with *hr set when it cannot be loaded.
HMODULE LoadLibraryBesideExe(HRESULT* hr);

}  // namespace mivograph
