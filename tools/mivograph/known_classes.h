// Identifiers that `inspect` probes and names: interfaces an object may answer, and classes.
#pragma once
#include <windows.h>

namespace mivograph {

struct KnownInterface {
  const IID* iid;
  const char* name;
};
extern const KnownInterface kKnownInterfaces[];
extern const int kKnownInterfaceCount;

// Display name of one of the library's eleven classes, from the filters' records, or null.
const wchar_t* LibraryClassName(const CLSID& clsid);

}  // namespace mivograph
