#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "filter_catalog.h"
#include "hresult_names.h"
#include "library_filters.h"
#include "property_frame.h"

namespace mivograph {

int CommandProps(const std::string& name) {
  const mivo::FilterDescription* description = FindFilter(name);
  if (!description) FailUsage("unknown filter '" + name + "' (mivograph list)");
  IUnknown* filter = nullptr;
  CreatedThrough how;
  HRESULT hr = CreateLibraryObject(*description->clsid, IID_IUnknown, reinterpret_cast<void**>(&filter), &how);
  if (FAILED(hr)) Fail("cannot create " + std::string(description->shortName) + ": " + HresultName(hr));
  try {
    ShowPropertyFrame(filter, description->displayName);
  } catch (...) {
    filter->Release();
    throw;
  }
  // What the frame applied, read back through the control interface.
  printf("%s: %s\n", description->shortName, SettingsLine(*description, filter).c_str());
  filter->Release();
  return kExitOk;
}

}  // namespace mivograph
