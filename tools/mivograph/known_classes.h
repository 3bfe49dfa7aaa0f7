// Identifiers that `inspect` probes and names: interfaces an object may answer, and classes.
#pragma once
#include <windows.h>

#include <vector>

namespace mivograph {

struct KnownInterface {
  const IID* iid;
  const char* name;
};
// The platform's, then the library's filters' control interfaces from their records, each once,
// then the statistics and dropped-frames interfaces.
const std::vector<KnownInterface>& KnownInterfaces();

// Display name of one of the library's eleven classes, from the filters' records, or null.
const wchar_t* LibraryClassName(const CLSID& clsid);

}  // namespace mivograph
