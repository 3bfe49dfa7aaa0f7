// regsvr32 and the platform's filter mapper on a prefix of this test's own.
#include <gtest/gtest.h>

#include <string>

#include <mivo/itimeoffsetfilter.h>

#include "media_types.h"
#include "mivo_module.h"

using namespace mivo_test;

namespace {

DWORD RunRegsvr32(const std::wstring& args) {
  std::wstring command = L"regsvr32.exe /s " + args + L" \"" + LibraryPath() + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 9999;
  DWORD code = 9998;
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

std::wstring ReadString(const std::wstring& key, const wchar_t* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return L"<no key>";
  wchar_t buf[1024];
  DWORD bytes = sizeof(buf), type = 0;
  LONG rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return L"<no value>";
  return std::wstring(buf);
}

bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// Mapper entries of clsid whose merit is at least minMerit and whose pins take any type both ways.
int MapperMatches(REFCLSID clsid, DWORD minMerit, std::wstring* name) {
  ComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.ReleaseAndGetVoidAddress())))
    return -1;
  // A type no real filter asks for: only wildcard pins match it.
  const GUID types[2] = {MEDIATYPE_Text, MEDIASUBTYPE_None};
  ComPtr<IEnumMoniker> monikers;
  int matches = 0;
  if (SUCCEEDED(mapper->EnumMatchingFilters(monikers.ReleaseAndGetAddressOf(), 0, FALSE, minMerit, TRUE, 1, types,
                                            nullptr, nullptr, FALSE, TRUE, 1, types, nullptr, nullptr)) &&
      monikers) {
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
      ComPtr<IPropertyBag> bag;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()))) {
        VARIANT v;
        VariantInit(&v);
        CLSID found = CLSID_NULL;
        if (SUCCEEDED(bag->Read(L"CLSID", &v, nullptr)) && v.vt == VT_BSTR) CLSIDFromString(v.bstrVal, &found);
        VariantClear(&v);
        if (IsEqualCLSID(found, clsid)) {
          ++matches;
          if (name && SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) *name = v.bstrVal;
          VariantClear(&v);
        }
      }
    }
  }
  return matches;
}

const std::wstring kFilterKey = L"CLSID\\{A79D1EF9-BB85-4FDA-B212-8C5104AE1FEE}";
const std::wstring kPageKey = L"CLSID\\{E6000E5B-715A-4EEE-81D0-3C0FFFEFC96E}";

}  // namespace

TEST(Registration, Regsvr32RegistersAndUnregistersAgainstTheRealRegistryAndMapper) {
  ComInit com;
  // Whatever an earlier run left, start from a module that is not registered.
  ASSERT_EQ(RunRegsvr32(L"/u"), 0u);
  EXPECT_FALSE(KeyExists(kFilterKey));
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE, nullptr), 0);
  // Unregistering what is not registered is not a failure.
  ASSERT_EQ(RunRegsvr32(L"/u"), 0u);

  ASSERT_EQ(RunRegsvr32(L""), 0u);
  EXPECT_EQ(ReadString(kFilterKey, nullptr), L"Mivo TimeOffset");
  EXPECT_EQ(ReadString(kFilterKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  EXPECT_EQ(CompareStringOrdinal(ReadString(kFilterKey + L"\\InprocServer32", nullptr).c_str(), -1,
                                 LibraryPath().c_str(), -1, TRUE),
            CSTR_EQUAL);
  // Pages are COM servers only: no mapper entry.
  EXPECT_EQ(ReadString(kPageKey, nullptr), L"Mivo TimeOffset Properties");
  EXPECT_EQ(ReadString(kPageKey + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffsetProperties, 0, nullptr), 0);
  std::wstring name;
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE, &name), 1);
  EXPECT_EQ(name, L"Mivo TimeOffset");
  // The merit is exactly MERIT_DO_NOT_USE: one step higher finds nothing.
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE + 1, nullptr), 0);

  // Registering again rewrites the same entries rather than adding any.
  ASSERT_EQ(RunRegsvr32(L""), 0u);
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE, nullptr), 1);
  EXPECT_EQ(ReadString(kFilterKey, nullptr), L"Mivo TimeOffset");

  // A registered filter can be created the ordinary way.
  {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(CLSID_MivoTimeOffset, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.ReleaseAndGetVoidAddress()),
              S_OK);
  }

  ASSERT_EQ(RunRegsvr32(L"/u"), 0u);
  EXPECT_FALSE(KeyExists(kFilterKey));
  EXPECT_FALSE(KeyExists(kPageKey));
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE, nullptr), 0);
}
