/*
 * Creates one catalog filter by itself, without a pipeline, and hands the same object first to the
 * property frame and then to the settings printer.
 */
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
  // An unknown name ends with the usage exit code 2, while a failed creation below ends with 1.
  if (!description) FailUsage("unknown filter '" + name + "' (mivograph list)");
  ComPtr<IUnknown> filter;
  CreatedThrough how;
  HRESULT hr = CreateLibraryObject(*description->clsid, IID_IUnknown, filter.ReleaseAndGetVoidAddress(), &how);
  if (FAILED(hr)) Fail("cannot create " + std::string(description->shortName) + ": " + HresultName(hr));
  ShowPropertyFrame(filter.Get(), description->displayName);
  // What the frame applied, read back through the control interface.
  printf("%s: %s\n", description->shortName, SettingsLine(*description, filter.Get()).c_str());
  return kExitOk;
}

}  // namespace mivograph
