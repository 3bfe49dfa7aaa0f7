/*
 * Writes and removes the registry entries that let COM create a filter and the filter graph find
 * it. RegisterServer makes the class key with its server path and threading model, and
 * DeleteKeyTree removes a key with all it can delete below it. The filter mapper's entries go
 * through MapFilter, which works with whichever mapper interface CreateMapper could obtain.
 * CBaseFilter's Register and Unregister reach it through RegisterFilterSetup, which needs COM
 * initialized on the calling thread.
 */
#include "register.h"

#include <cstdio>

#include "class_factory.h"

namespace {

constexpr HRESULT kFilterNotRegistered = static_cast<HRESULT>(0x80070002);

}  // namespace

// Puts a Win32 code into the low bits of a failure HRESULT: error 5 gives 0x80070005. Call it for
// real errors only, since ERROR_SUCCESS would come out as the failure 0x80070000.
HRESULT FromWin32(DWORD error) { return static_cast<HRESULT>(0x80070000u | error); }

void ClassKeyName(const CLSID* clsid, wchar_t (&name)[64]) {
  // A braced GUID takes 38 characters and a terminator; with the six of the prefix in front, the
  // name needs 45 of the 64.
  wchar_t braced[40];
  StringFromGUID2(*clsid, braced, 40);
  swprintf(name, 64, L"CLSID\\%ls", braced);
}

namespace {

HRESULT SetString(HKEY key, const wchar_t* valueName, const wchar_t* text) {
  DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
  LONG rc = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  return rc == ERROR_SUCCESS ? S_OK : FromWin32(static_cast<DWORD>(rc));
}

}  // namespace

HRESULT RegisterServer(const CFactoryTemplate& row, const wchar_t* modulePath) {
  wchar_t keyName[64];
  ClassKeyName(row.m_ClsID, keyName);
  HKEY classKey = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &classKey, nullptr);
  if (rc != ERROR_SUCCESS) return FromWin32(static_cast<DWORD>(rc));
  HRESULT hr = SetString(classKey, nullptr, row.m_Name);
  if (SUCCEEDED(hr)) {
    HKEY serverKey = nullptr;
    rc = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                         &serverKey, nullptr);
    if (rc != ERROR_SUCCESS) {
      hr = FromWin32(static_cast<DWORD>(rc));
    } else {
      hr = SetString(serverKey, nullptr, modulePath);
      if (SUCCEEDED(hr)) hr = SetString(serverKey, L"ThreadingModel", L"Both");
      RegCloseKey(serverKey);
    }
  }
  RegCloseKey(classKey);
  return hr;
}

// Deletes a key with its subkeys, depth first; keys that are gone or locked are passed over.
void DeleteKeyTree(HKEY parent, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, name, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return;
  wchar_t child[256];
  DWORD index = 0;
  for (;;) {
    // RegEnumKeyExW overwrites the length with the name's own, so the full capacity must be set
    // again on each pass.
    DWORD length = 256;
    LONG rc = RegEnumKeyExW(key, index, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    // Deleting a child moves the next into its place, so the index stays: with A, B and C, once A
    // is gone B is at 0; if B cannot be deleted, index 1 reaches C.
    DeleteKeyTree(key, child);
    // A child that could not be deleted stays at this index: step past it.
    HKEY check = nullptr;
    if (RegOpenKeyExW(key, child, 0, KEY_READ, &check) == ERROR_SUCCESS) {
      RegCloseKey(check);
      ++index;
    }
  }
  RegCloseKey(key);
  RegDeleteKeyW(parent, name);
}

HRESULT MapFilter(IFilterMapper2* mapper2, IFilterMapper* mapper, const CFactoryTemplate& row,
                  const AMOVIESETUP_FILTER* setup, BOOL bRegister) {
  const CLSID& clsid = *row.m_ClsID;
  HRESULT hr;
  if (mapper2) {
    // Removing the old entry first makes registration a replacement. When registering, this result
    // is overwritten; when unregistering, a filter that was not registered ends as S_OK.
    hr = mapper2->UnregisterFilter(nullptr, nullptr, clsid);
    if (bRegister) {
      REGFILTER2 rf2 = {};
      rf2.dwVersion = 1;
      rf2.dwMerit = setup->dwMerit;
      rf2.cPins = setup->nPins;
      rf2.rgPins = setup->lpPin;
      hr = mapper2->RegisterFilter(clsid, row.m_Name, nullptr, nullptr, nullptr, &rf2);
    }
  } else {
    hr = mapper->UnregisterFilter(clsid);
    if (bRegister) {
      // The older interface takes the filter, its pins and their types in that order, because each
      // pin names its filter and each type its pin; the first failure ends both loops.
      hr = mapper->RegisterFilter(clsid, row.m_Name, setup->dwMerit);
      for (UINT p = 0; SUCCEEDED(hr) && p < setup->nPins; ++p) {
        const AMOVIESETUP_PIN& pin = setup->lpPin[p];
        hr = mapper->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                 pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL, pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
          hr = mapper->RegisterPinType(clsid, pin.strName, *pin.lpMediaType[t].clsMajorType,
                                       *pin.lpMediaType[t].clsMinorType);
        }
      }
    }
  }
  return hr == kFilterNotRegistered ? S_OK : hr;
}

HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper2, ComPtr<IFilterMapper>* mapper) {
  mapper->Reset();
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper2->ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr)) return hr;
  // MapFilter chooses by whether mapper2 is null, so it must be empty before falling back.
  mapper2->Reset();
  hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                        mapper->ReleaseAndGetVoidAddress());
  if (FAILED(hr)) mapper->Reset();
  return hr;
}

HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister) {
  ComPtr<IFilterMapper2> mapper2;
  ComPtr<IFilterMapper> mapper;
  HRESULT hr = CreateMapper(&mapper2, &mapper);
  if (FAILED(hr)) return hr;
  // MapFilter reads only the name and class ID from a row, so a temporary one serves here.
  CFactoryTemplate row = {pSetup->strName, pSetup->clsID, nullptr, nullptr, pSetup};
  return MapFilter(mapper2.Get(), mapper.Get(), row, pSetup, bRegister);
}

// IAMovieSetup of a filter that hands out setup data: its filter-mapper entry.
STDMETHODIMP CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (!setup) return S_FALSE;
  return RegisterFilterSetup(setup, TRUE);
}

STDMETHODIMP CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (!setup) return S_FALSE;
  return RegisterFilterSetup(setup, FALSE);
}
