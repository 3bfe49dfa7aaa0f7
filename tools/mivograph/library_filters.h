// Creating the library's objects: through COM when mivo.ax is registered, otherwise from the
// mivo.ax beside mivograph.exe (the graph kit's loader), so `run` needs no registration.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include <string>

#include "module_loader.h"

namespace mivograph {

using mivo::LibraryPath;
using mivo::LoadLibraryBesideExe;

enum class CreatedThrough { Registration, LibraryBesideExe };

// Both ways failing gives the failure of the second; *how says which way worked.
HRESULT CreateLibraryObject(const CLSID& clsid, REFIID iid, void** ppv, CreatedThrough* how);

}  // namespace mivograph
