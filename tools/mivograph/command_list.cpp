/*
 * Lists the registered DirectShow filters whose in-process server is mivo.ax, working from the
 * registration alone without creating a filter. CommandList enumerates the filter mapper's
 * monikers, reads each one's property bag, and keeps those whose CLSID leads to the library in the
 * registry. Merit and pins come from the packed FilterData, decoded with bounds checks because its
 * counts and offsets are read from the data itself.
 */
#include "streams.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "hresult_names.h"
#include "media_format.h"

namespace mivograph {

namespace {

std::string MeritText(DWORD merit) {
  char buf[64];
  // Only exact values get a name: 0x00600000 prints with MERIT_NORMAL, while one more prints as
  // the bare number.
  const char* name = merit == MERIT_DO_NOT_USE  ? " (MERIT_DO_NOT_USE)"
                     : merit == MERIT_NORMAL    ? " (MERIT_NORMAL)"
                     : merit == MERIT_UNLIKELY  ? " (MERIT_UNLIKELY)"
                     : merit == MERIT_PREFERRED ? " (MERIT_PREFERRED)"
                                                : "";
  snprintf(buf, sizeof buf, "0x%08lX%s", static_cast<unsigned long>(merit), name);
  return buf;
}

std::string TypeName(const GUID& major, const GUID& minor) {
  AM_MEDIA_TYPE mt = {};
  mt.majortype = major;
  mt.subtype = minor;
  std::string text = DescribeMediaType(mt);  // "Video any": major type, then subtype
  size_t space = text.find(' ');
  // Only the first space becomes a slash, so "Video any" reads "Video/any".
  if (space != std::string::npos) text[space] = '/';
  return text;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at, bool* ok) {
  // ok is cleared on a short read but not set on a good one, so a caller starts with true and can
  // check once after several reads.
  if (at + 4 > b.size()) {
    *ok = false;
    return 0;
  }
  // Least significant byte first: 01 02 00 00 gives 513. The top byte is cast before the shift,
  // which could otherwise overflow a signed int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool GuidAt(const std::vector<uint8_t>& b, uint32_t at, GUID* guid) {
  // Offset 0 means that no GUID was stored.
  if (at == 0) {
    *guid = GUID_NULL;
    return true;
  }
  if (static_cast<size_t>(at) + sizeof(GUID) > b.size()) return false;
  // Copied bytewise, since an offset into the block need not be aligned for a GUID.
  memcpy(guid, &b[at], sizeof(GUID));
  return true;
}

// The mapper's packed FilterData: a header (version, merit, pins), then per pin a record with
// its flags and media-type records whose GUIDs sit at offsets into the same block.
bool DescribeFilterData(const std::vector<uint8_t>& b, std::string* text, DWORD* merit) {
  bool ok = true;
  *merit = U32(b, 4, &ok);
  uint32_t pins = U32(b, 8, &ok);
  // The limits on counts here and below keep damaged data from driving long loops.
  if (!ok || pins > 64) return false;
  // Pin records follow the 16-byte header. Each takes 24 bytes, then 16 per media type and 4 per
  // medium: one pin with two types and one medium ends at 16 + 24 + 32 + 4 = 76.
  size_t at = 16;
  for (uint32_t p = 0; p < pins; ++p) {
    // Only the second and third bytes of the record's signature are compared.
    if (at + 24 > b.size() || b[at + 1] != 'p' || b[at + 2] != 'i') return false;
    uint32_t flags = U32(b, at + 4, &ok);
    uint32_t types = U32(b, at + 12, &ok);
    uint32_t mediums = U32(b, at + 16, &ok);
    if (!ok || types > 256 || mediums > 256) return false;
    at += 24;
    char line[96];
    snprintf(line, sizeof line, "  pin %u %s%s%s%s:", p, flags & REG_PINFLAG_B_OUTPUT ? "output" : "input",
             flags & REG_PINFLAG_B_RENDERER ? ", rendered" : "", flags & REG_PINFLAG_B_ZERO ? ", zero" : "",
             flags & REG_PINFLAG_B_MANY ? ", many" : "");
    *text += line;
    for (uint32_t t = 0; t < types; ++t) {
      if (at + 16 > b.size() || b[at + 1] != 't' || b[at + 2] != 'y') return false;
      GUID major, minor;
      // On a bad offset, text keeps the part already described, so the caller must use it only
      // when the result is true.
      if (!GuidAt(b, U32(b, at + 8, &ok), &major) || !GuidAt(b, U32(b, at + 12, &ok), &minor)) return false;
      *text += (t ? ";" : "") + std::string(" ") + TypeName(major, minor);
      at += 16;
    }
    if (types == 0) *text += " no media types";
    *text += "\n";
    // Mediums are skipped unread. If this steps past the end, the size check for the next pin
    // catches it.
    at += 4 * static_cast<size_t>(mediums);
  }
  return ok;
}

std::wstring ReadString(IPropertyBag* bag, const wchar_t* name) {
  VARIANT v;
  VariantInit(&v);
  std::wstring s;
  // A missing value or one of another type gives an empty string; VariantClear frees the BSTR once
  // it is copied.
  if (SUCCEEDED(bag->Read(name, &v, nullptr)) && v.vt == VT_BSTR) s = v.bstrVal;
  VariantClear(&v);
  return s;
}

std::vector<uint8_t> ReadBytes(IPropertyBag* bag, const wchar_t* name) {
  VARIANT v;
  VariantInit(&v);
  std::vector<uint8_t> bytes;
  if (SUCCEEDED(bag->Read(name, &v, nullptr)) && v.vt == (VT_ARRAY | VT_UI1) && v.parray) {
    void* data = nullptr;
    // These bounds describe an empty array, so if the calls below fail nothing is copied.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(v.parray, 1, &lo);
    SafeArrayGetUBound(v.parray, 1, &hi);
    if (hi >= lo && SUCCEEDED(SafeArrayAccessData(v.parray, &data))) {
      // Both bounds are inclusive: 0 to 75 is 76 bytes.
      bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + (hi - lo + 1));
      // The array must be unlocked before VariantClear, which cannot free a locked one.
      SafeArrayUnaccessData(v.parray);
    }
  }
  VariantClear(&v);
  return bytes;
}

// True when the class's in-process server is a file named mivo.ax.
bool ServedByLibrary(const std::wstring& clsid, std::wstring* server) {
  std::wstring key = L"CLSID\\" + clsid + L"\\InprocServer32";
  wchar_t path[MAX_PATH * 2];
  LONG size = sizeof(path);
  // RegQueryValueW reads the key's default value, the server path, and takes its size in bytes,
  // not characters.
  if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), path, &size) != ERROR_SUCCESS) return false;
  *server = path;
  std::wstring file = *server;
  size_t slash = file.find_last_of(L"\\/");
  if (slash != std::wstring::npos) file = file.substr(slash + 1);
  // The folder plays no part and case is ignored, so a copy registered from any directory is
  // listed.
  return _wcsicmp(file.c_str(), L"mivo.ax") == 0;
}

}  // namespace

int CommandList() {
  ComPtr<IFilterMapper2> mapper;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) Fail("cannot create the filter mapper: " + HresultName(hr));
  ComPtr<IEnumMoniker> monikers;
  // With no types, no pin demands and merit 0 as the floor, nothing is filtered out, not even
  // filters marked MERIT_DO_NOT_USE.
  hr = mapper->EnumMatchingFilters(monikers.ReleaseAndGetAddressOf(), 0, FALSE, 0, FALSE, 0, nullptr, nullptr, nullptr,
                                   FALSE, FALSE, 0, nullptr, nullptr, nullptr);
  mapper.Reset();
  // Success without an enumerator is treated as a failure too, since the loop needs one.
  if (FAILED(hr) || !monikers) Fail("the filter mapper cannot enumerate filters: " + HresultName(hr));
  int found = 0;
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    // An entry whose property bag cannot be opened is passed over, and the listing continues.
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()))) {
      std::wstring clsid = ReadString(bag.Get(), L"CLSID"), server;
      if (!clsid.empty() && ServedByLibrary(clsid, &server)) {
        std::string pins;
        DWORD merit = 0;
        bool parsed = DescribeFilterData(ReadBytes(bag.Get(), L"FilterData"), &pins, &merit);
        printf("%s %s\n", Narrow(ReadString(bag.Get(), L"FriendlyName")).c_str(), Narrow(clsid).c_str());
        printf("  server %s\n", Narrow(server).c_str());
        if (parsed)
          printf("  merit %s\n%s", MeritText(merit).c_str(), pins.c_str());
        else
          printf("  (its FilterData cannot be read)\n");
        // A filter with unreadable FilterData still counts as registered.
        ++found;
      }
    }
  }
  if (!found) Fail("no filter of mivo.ax is registered; 'mivograph register' registers them");
  return kExitOk;
}

}  // namespace mivograph
