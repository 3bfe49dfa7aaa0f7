// regsvr32 and the platform's filter mapper on a prefix of this test's own.
#include <gtest/gtest.h>

#include <string>

#include <mivo/itimeoffsetfilter.h>

#include "media_types.h"
#include "mivo_module.h"

using namespace mivo_test;

namespace {

// regsvr32 of the given path (by default the one of this program's own architecture) on a library.
DWORD RunRegsvr32(const std::wstring& args, const std::wstring& library = LibraryPath(),
                  const std::wstring& regsvr32 = L"regsvr32.exe") {
  std::wstring command = L"\"" + regsvr32 + L"\" /s " + args + L" \"" + library + L"\"";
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

// view: 0 for this program's own registry view, KEY_WOW64_32KEY or KEY_WOW64_64KEY for either.
std::wstring ReadString(const std::wstring& key, const wchar_t* value, REGSAM view = 0) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return L"<no key>";
  wchar_t buf[1024];
  DWORD bytes = sizeof(buf), type = 0;
  LONG rc = RegQueryValueExW(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return L"<no value>";
  return std::wstring(buf);
}

bool KeyExists(const std::wstring& key, REGSAM view = 0) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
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
// The filter mapper's entry of the time offset filter, in the DirectShow filters category.
const std::wstring kMapperKey =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{A79D1EF9-BB85-4FDA-B212-8C5104AE1FEE}";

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

#ifdef _WIN64
namespace {

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::wstring(full, n) : path;
}

// Which registrations each registry view holds: its class key's server and its mapper entry.
struct Views {
  std::wstring server32, server64;
  bool mapper32, mapper64;
};

Views ReadViews() {
  const std::wstring server = kFilterKey + L"\\InprocServer32";
  return {ReadString(server, nullptr, KEY_WOW64_32KEY), ReadString(server, nullptr, KEY_WOW64_64KEY),
          KeyExists(kMapperKey, KEY_WOW64_32KEY), KeyExists(kMapperKey, KEY_WOW64_64KEY)};
}

}  // namespace

// The two builds side by side, as on 64-bit Windows: each registered by its own regsvr32 into its
// own registry view (the 32-bit one under Wow6432Node), and either removed without the other.
TEST(Registration, BesideThe32BitBuildEachInItsOwnRegistryView) {
  ComInit com;
  // The builds sit side by side in the build tree: build/win32/bin beside build/win64/bin.
  const std::wstring library32 = FullPath(ExeDirectory() + L"\\..\\..\\win32\\bin\\mivo.ax");
  ASSERT_NE(GetFileAttributesW(library32.c_str()), INVALID_FILE_ATTRIBUTES)
      << "the 32-bit build is not built: no " << std::string(library32.begin(), library32.end());
  wchar_t wow64[MAX_PATH];
  const UINT n = GetSystemWow64DirectoryW(wow64, MAX_PATH);
  ASSERT_TRUE(n > 0 && n < MAX_PATH) << "no 32-bit system folder in this prefix";
  const std::wstring regsvr32_32 = std::wstring(wow64, n) + L"\\regsvr32.exe";
  const std::wstring library64 = LibraryPath();

  ASSERT_EQ(RunRegsvr32(L"/u", library32, regsvr32_32), 0u);
  ASSERT_EQ(RunRegsvr32(L"/u"), 0u);
  ASSERT_EQ(RunRegsvr32(L"", library32, regsvr32_32), 0u);
  ASSERT_EQ(RunRegsvr32(L""), 0u);
  Views both = ReadViews();
  EXPECT_TRUE(SamePath(both.server32, library32))
      << "32-bit view: " << std::string(both.server32.begin(), both.server32.end());
  EXPECT_TRUE(SamePath(both.server64, library64))
      << "64-bit view: " << std::string(both.server64.begin(), both.server64.end());
  EXPECT_TRUE(both.mapper32);
  EXPECT_TRUE(both.mapper64);
  EXPECT_EQ(ReadString(kPageKey, nullptr, KEY_WOW64_32KEY), L"Mivo TimeOffset Properties");
  EXPECT_EQ(ReadString(kPageKey, nullptr, KEY_WOW64_64KEY), L"Mivo TimeOffset Properties");

  // Unregistering the 32-bit build leaves the 64-bit one whole, and creatable the ordinary way.
  ASSERT_EQ(RunRegsvr32(L"/u", library32, regsvr32_32), 0u);
  Views only64 = ReadViews();
  EXPECT_FALSE(KeyExists(kFilterKey, KEY_WOW64_32KEY));
  EXPECT_FALSE(only64.mapper32);
  EXPECT_TRUE(SamePath(only64.server64, library64));
  EXPECT_TRUE(only64.mapper64);
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE, nullptr), 1);
  {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(CLSID_MivoTimeOffset, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               filter.ReleaseAndGetVoidAddress()),
              S_OK);
  }

  // And the other way round.
  ASSERT_EQ(RunRegsvr32(L"", library32, regsvr32_32), 0u);
  ASSERT_EQ(RunRegsvr32(L"/u"), 0u);
  Views only32 = ReadViews();
  EXPECT_FALSE(KeyExists(kFilterKey, KEY_WOW64_64KEY));
  EXPECT_FALSE(only32.mapper64);
  EXPECT_TRUE(SamePath(only32.server32, library32));
  EXPECT_TRUE(only32.mapper32);
  EXPECT_EQ(MapperMatches(CLSID_MivoTimeOffset, MERIT_DO_NOT_USE, nullptr), 0);

  ASSERT_EQ(RunRegsvr32(L"/u", library32, regsvr32_32), 0u);
  EXPECT_FALSE(KeyExists(kFilterKey, KEY_WOW64_32KEY));
  EXPECT_FALSE(KeyExists(kMapperKey, KEY_WOW64_32KEY));
}
#endif
