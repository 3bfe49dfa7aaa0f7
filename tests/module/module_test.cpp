// mivo.ax as a COM server: its PE shape, class-object lookup, creation and unloading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <mivo/itimeoffsetfilter.h>

#include "mivo_module.h"

using namespace mivo_test;

namespace {

// Declare it first in a test: locals are destroyed in reverse order, so COM is still initialised
// while later interface pointers are released.
struct ComInit {
  ComInit() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComInit() { CoUninitialize(); }
};

// A file that can't be opened gives an empty vector, which PeImage then rejects by its size check.
std::vector<uint8_t> ReadFile(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// The PE shape of this build's own architecture: the test program and the mivo.ax beside it
// are built by the same toolchain.
#ifdef _WIN64
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOptionalMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif

// Reads the PE file itself rather than asking the loader, so the test sees what ships. The
// headers are taken as this architecture's only after their machine and magic say so: a file of
// the other one would otherwise give a garbage directory to walk.
struct PeImage {
  std::vector<uint8_t> file;
  // Points into the storage of file, so that vector must not change once this is set. It stays
  // null unless every check in the constructor passes, and At and NameAt must not be called while
  // it is null.
  const IMAGE_NT_HEADERS* nt = nullptr;
  WORD machine = 0;
  explicit PeImage(const std::wstring& path) : file(ReadFile(path)) {
    if (file.size() < sizeof(IMAGE_DOS_HEADER)) return;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(file.data());
    const size_t at = static_cast<size_t>(dos->e_lfanew);
    // The bounds are tested before the NT headers are read. A negative e_lfanew turns into a huge
    // size_t, but the test for it comes before the addition and ends the condition there.
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 || at + sizeof(IMAGE_NT_HEADERS) > file.size()) return;
    auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(file.data() + at);
    // Stored before the checks that may return, so a test can report which architecture it found
    // even when nt stays null.
    machine = headers->FileHeader.Machine;
    if (headers->Signature != IMAGE_NT_SIGNATURE || machine != kMachine ||
        headers->OptionalHeader.Magic != kOptionalMagic)
      return;
    // The section table starts where the file's own optional header size puts it, so its offset is
    // worked out from the headers. Checking its end here lets At walk every section header without
    // further bounds tests.
    const size_t sections =
        static_cast<size_t>(reinterpret_cast<const uint8_t*>(IMAGE_FIRST_SECTION(headers)) - file.data());
    if (sections + headers->FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER) > file.size()) return;
    nt = headers;
  }
  // The file's bytes at a relative virtual address, or null outside every section's data.
  const uint8_t* At(DWORD rva, size_t bytes = 1) const {
    auto* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
      if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize) {
        // For example, with a section at address 0x1000 whose raw data starts at 0x400, the
        // address 0x1010 becomes file offset 0x410. The whole requested length must then fit in
        // the file.
        size_t offset = rva - section->VirtualAddress + section->PointerToRawData;
        return offset + bytes <= file.size() ? file.data() + offset : nullptr;
      }
    }
    return nullptr;
  }
  // A name inside the file, or "" when it runs past its end.
  std::string NameAt(DWORD rva) const {
    const uint8_t* p = At(rva);
    if (!p) return "";
    const size_t left = file.size() - static_cast<size_t>(p - file.data());
    // The length is capped at the bytes left, so a name without a terminator ends with the file
    // instead of reading beyond the buffer.
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), left));
  }
};

}  // namespace

TEST(Module, IsADllOfItsOwnArchitectureExportingTheFiveEntryPointsByName) {
  PeImage pe(LibraryPath());
  ASSERT_NE(pe.nt, nullptr) << "not a PE file of this architecture (machine 0x" << std::hex << pe.machine << ")";
  EXPECT_TRUE(pe.nt->FileHeader.Characteristics & IMAGE_FILE_DLL);

  const auto& dir = pe.nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(pe.At(dir.VirtualAddress, sizeof(IMAGE_EXPORT_DIRECTORY)));
  ASSERT_NE(exports, nullptr);
  // The length passed covers the whole array of name addresses, so the loop below can index it
  // without checking each entry.
  auto* names = reinterpret_cast<const DWORD*>(pe.At(exports->AddressOfNames, exports->NumberOfNames * sizeof(DWORD)));
  ASSERT_NE(names, nullptr);
  std::set<std::string> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) exported.insert(pe.NameAt(names[i]));
  // Comparing whole sets fails on an extra export as well as on a missing one, whatever their
  // order in the table.
  EXPECT_EQ(exported, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer",
                                             "DllUnregisterServer"}));
}

TEST(Module, ImportsOnlySystemDlls) {
  PeImage pe(LibraryPath());
  ASSERT_NE(pe.nt, nullptr);
  const auto& dir = pe.nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const std::set<std::string> system = {"kernel32.dll", "user32.dll",   "gdi32.dll",  "advapi32.dll",
                                        "ole32.dll",    "oleaut32.dll", "msvcrt.dll", "comctl32.dll"};
  int count = 0;
  // The descriptor array carries no count; an entry with a zero Name ends it. Each step asks At
  // for a full descriptor, so an array without that end fails the test instead of looping on.
  for (DWORD at = dir.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR), ++count) {
    auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pe.At(at, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
    ASSERT_NE(import, nullptr) << "the import directory runs past the file";
    if (import->Name == 0) break;
    std::string name = pe.NameAt(import->Name);
    // The case of DLL names in an import table varies, so they are lowered to match the set.
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(system.count(name)) << name << " is not a system DLL";
  }
  // Without this, an import table with no entries would pass, since the loop would have checked
  // nothing.
  EXPECT_GT(count, 0);
}

TEST(Module, ClassObjectLookup) {
  ComInit com;
  // A non-null start value shows that the failing call itself cleared the pointer; it is set again
  // before each call.
  void* out = reinterpret_cast<void*>(1);
  // The interface is checked before the class identifier.
  EXPECT_EQ(GetClassObjectBesideExe(CLSID_MivoTimeOffset, IID_IPersist, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetClassObjectBesideExe(CLSID_NULL, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  // Both arguments are wrong here, so this is the call that settles the order of the checks: the
  // interface error wins over the class error.
  EXPECT_EQ(GetClassObjectBesideExe(CLSID_NULL, IID_IPersist, &out), E_NOINTERFACE);

  {
    // The inner scope releases the class object and the filter before the module is asked whether
    // it can unload.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(GetClassObjectBesideExe(CLSID_MivoTimeOffset, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(unknown.As(IID_IClassFactory, &factory), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    CLSID clsid;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_MivoTimeOffset));
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(Module, CreateInstanceArgumentsAndAggregation) {
  ComInit com;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetClassObjectBesideExe(CLSID_MivoTimeOffset, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr), E_POINTER);

  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  // An outer object that owns the inner one through its non-delegating IUnknown.
  struct Outer : IUnknown {
    // The object lives on the stack, so Release only counts and never deletes. The starting 1
    // stands for the test's own reference.
    LONG ref = 1;
    IUnknown* inner = nullptr;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IUnknown) {
        *ppv = this;
        AddRef();
        return S_OK;
      }
      // Everything but IUnknown is forwarded to the inner object, which is null until
      // CreateInstance fills it in below.
      return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
  } outer;

  out = reinterpret_cast<void*>(1);
  // Under COM's aggregation rules an outer object may ask only for IUnknown at creation, so any
  // other interface must be refused even though the filter has it.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IBaseFilter, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  // Interfaces of the inner object delegate their references to the outer one.
  {
    ComPtr<ITimeOffsetFilter> control;
    ASSERT_EQ(outer.QueryInterface(IID_ITimeOffsetFilter, control.ReleaseAndGetVoidAddress()), S_OK);
    // The control pointer came from the inner object but was counted on the outer one: 1 + 1 = 2.
    EXPECT_EQ(outer.ref, 2);
    ComPtr<IUnknown> identity;
    control.As(IID_IUnknown, &identity);
    // Asking an inner interface for IUnknown must lead back to the outer object, so that the
    // aggregate has a single COM identity.
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
  }
  EXPECT_EQ(outer.ref, 1);
  // This is the non-delegating IUnknown with its own count, so releasing it drops the inner
  // object's last reference and leaves outer.ref alone. It has to follow the scope above, whose
  // pointers still use the inner object.
  EXPECT_EQ(outer.inner->Release(), 0u);
  outer.inner = nullptr;
  factory->Release();
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(Module, CanUnloadNowWhileClassObjectsOrLocksRemain) {
  ComInit com;
  // The baseline: references or locks left over from an earlier test in this process would show up
  // here.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetClassObjectBesideExe(CLSID_MivoTimeOffset, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_FALSE);
  factory->LockServer(TRUE);
  factory->Release();
  // The factory is already released, so only the server lock can be keeping the module loaded.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_FALSE);
  // A new class object is needed to undo the lock, which works because the lock count belongs to
  // the module and not to the factory that took it.
  ASSERT_EQ(GetClassObjectBesideExe(CLSID_MivoTimeOffset, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(Module, FiltersDoNotRegisterThemselvesThroughIAMovieSetup) {
  ComInit com;
  {
    ComPtr<IAMovieSetup> setup;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoTimeOffset, IID_IAMovieSetup, setup.ReleaseAndGetVoidAddress()), S_OK);
    // S_FALSE is a success code, so a caller testing with SUCCEEDED sees no error although nothing
    // was registered.
    EXPECT_EQ(setup->Register(), S_FALSE);
    EXPECT_EQ(setup->Unregister(), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
