/*
 * Registers or unregisters the filter library by loading it and calling the entry point it
 * exports, so the registration work itself is left to the DLL.
 */
#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "hresult_names.h"
#include "library_filters.h"

namespace mivograph {

int CommandRegister(bool registering) {
  const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
  std::string path = Narrow(LibraryPath());
  HRESULT hr = S_OK;
  HMODULE module = LoadLibraryBesideExe(&hr);
  if (!module) Fail("cannot load " + path + ": " + HresultName(hr) + " " + HresultText(hr));
  using Entry = HRESULT(STDAPICALLTYPE*)();
  // The step through void* keeps compilers quiet about casting between unrelated function pointer
  // types; Entry must keep matching the exported signature.
  auto fn = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, entry)));
  if (!fn) Fail(path + " has no " + entry);
  hr = fn();
  if (FAILED(hr)) {
    std::string text = HresultText(hr);
    Fail(std::string(entry) + " failed: " + HresultName(hr) + (text.empty() ? "" : ": " + text));
  }
  printf("%s %s: %s\n", registering ? "registered" : "unregistered", path.c_str(), HresultName(hr).c_str());
  return kExitOk;
}

}  // namespace mivograph
