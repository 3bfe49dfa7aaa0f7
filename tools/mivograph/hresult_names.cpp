/*
 * Turns HRESULTs into readable names and messages, and converts strings between UTF-16 and UTF-8.
 * A name comes from a fixed table, with a computed HRESULT_FROM_WIN32 form or plain hex for codes
 * the table lacks. A message comes from the system or, failing that, from quartz.dll, and is then
 * converted to UTF-8 and cleaned up to one line. The functions share only the constant table, so
 * they can be called in any order.
 */
#include "hresult_names.h"

#include <olectl.h>
#include <vfwmsgs.h>

#include <cstdio>

namespace mivograph {

namespace {

struct Name {
  HRESULT hr;
  const char* name;
};

// One table, many names to a line.
// clang-format off
#define N(x) {static_cast<HRESULT>(x), #x}
// HresultName takes the first match, so where a value occurs twice, as 0x80070005 does, the
// earlier entry decides the name. The macro's # operator turns the constant's name into text
// before it is expanded, so the table shows the symbol and not its number. The entries written out
// at the end give a Win32 error its symbol where the fallback would print only a number:
// 0x80070070 would otherwise read HRESULT_FROM_WIN32(112).
const Name kNames[] = {
    N(S_OK), N(S_FALSE), N(E_FAIL), N(E_POINTER), N(E_INVALIDARG), N(E_OUTOFMEMORY), N(E_UNEXPECTED),
    N(E_NOINTERFACE), N(E_NOTIMPL), N(E_ACCESSDENIED), N(E_HANDLE), N(E_ABORT),
    N(CLASS_E_CLASSNOTAVAILABLE), N(CLASS_E_NOAGGREGATION), N(REGDB_E_CLASSNOTREG), N(REGDB_E_READREGDB),
    N(REGDB_E_WRITEREGDB), N(CO_E_NOTINITIALIZED), N(SELFREG_E_CLASS), N(SELFREG_E_TYPELIB),
    N(VFW_S_NO_MORE_ITEMS), N(VFW_S_NO_STOP_TIME), N(VFW_S_PARTIAL_RENDER), N(VFW_S_STATE_INTERMEDIATE),
    N(VFW_E_INVALIDMEDIATYPE), N(VFW_E_INVALIDSUBTYPE), N(VFW_E_NEED_OWNER), N(VFW_E_ENUM_OUT_OF_SYNC),
    N(VFW_E_ALREADY_CONNECTED), N(VFW_E_FILTER_ACTIVE), N(VFW_E_NO_TYPES), N(VFW_E_NO_ACCEPTABLE_TYPES),
    N(VFW_E_INVALID_DIRECTION), N(VFW_E_NOT_CONNECTED), N(VFW_E_NO_ALLOCATOR), N(VFW_E_RUNTIME_ERROR),
    N(VFW_E_BUFFER_NOTSET), N(VFW_E_BUFFER_OVERFLOW), N(VFW_E_BADALIGN), N(VFW_E_ALREADY_COMMITTED),
    N(VFW_E_BUFFERS_OUTSTANDING), N(VFW_E_NOT_COMMITTED), N(VFW_E_SIZENOTSET), N(VFW_E_NO_CLOCK),
    N(VFW_E_NO_SINK), N(VFW_E_NO_INTERFACE), N(VFW_E_NOT_FOUND), N(VFW_E_CANNOT_CONNECT),
    N(VFW_E_CANNOT_RENDER), N(VFW_E_CHANGING_FORMAT), N(VFW_E_NO_COLOR_KEY_SET), N(VFW_E_NOT_OVERLAY_CONNECTION),
    N(VFW_E_NOT_SAMPLE_CONNECTION), N(VFW_E_PALETTE_SET), N(VFW_E_COLOR_KEY_SET), N(VFW_E_NO_COLOR_KEY_FOUND),
    N(VFW_E_NO_PALETTE_AVAILABLE), N(VFW_E_NO_DISPLAY_PALETTE), N(VFW_E_TOO_MANY_COLORS),
    N(VFW_E_STATE_CHANGED), N(VFW_E_NOT_STOPPED), N(VFW_E_NOT_PAUSED), N(VFW_E_NOT_RUNNING),
    N(VFW_E_WRONG_STATE), N(VFW_E_START_TIME_AFTER_END), N(VFW_E_INVALID_RECT), N(VFW_E_TYPE_NOT_ACCEPTED),
    N(VFW_E_SAMPLE_REJECTED), N(VFW_E_SAMPLE_REJECTED_EOS), N(VFW_E_DUPLICATE_NAME), N(VFW_E_TIMEOUT),
    N(VFW_E_INVALID_FILE_FORMAT), N(VFW_E_ENUM_OUT_OF_RANGE), N(VFW_E_CIRCULAR_GRAPH),
    N(VFW_E_NOT_ALLOWED_TO_SAVE), N(VFW_E_TIME_ALREADY_PASSED), N(VFW_E_ALREADY_CANCELLED),
    N(VFW_E_CORRUPT_GRAPH_FILE), N(VFW_E_ADVISE_ALREADY_SET), N(VFW_E_NO_MODEX_AVAILABLE),
    N(VFW_E_NO_ADVISE_SET), N(VFW_E_NO_FULLSCREEN), N(VFW_E_UNKNOWN_FILE_TYPE),
    N(VFW_E_CANNOT_LOAD_SOURCE_FILTER), N(VFW_E_FILE_TOO_SHORT), N(VFW_E_INVALID_FILE_VERSION),
    N(VFW_E_INVALID_CLSID), N(VFW_E_INVALID_MEDIA_TYPE), N(VFW_E_SAMPLE_TIME_NOT_SET),
    N(VFW_E_MEDIA_TIME_NOT_SET), N(VFW_E_NO_TIME_FORMAT_SET), N(VFW_E_MONO_AUDIO_HW),
    N(VFW_E_NO_DECOMPRESSOR), N(VFW_E_NO_AUDIO_HARDWARE), N(VFW_E_RPZA), N(VFW_E_PROCESSOR_NOT_SUITABLE),
    N(VFW_E_UNSUPPORTED_AUDIO), N(VFW_E_UNSUPPORTED_VIDEO), N(VFW_E_MPEG_NOT_CONSTRAINED),
    N(VFW_E_NOT_IN_GRAPH), N(VFW_E_NO_TIME_FORMAT), N(VFW_E_READ_ONLY), N(VFW_E_BUFFER_UNDERFLOW),
    N(VFW_E_UNSUPPORTED_STREAM), N(VFW_E_NO_TRANSPORT), N(VFW_E_BAD_VIDEOCD), N(VFW_E_OUT_OF_VIDEO_MEMORY),
    N(VFW_E_DDRAW_CAPS_NOT_SUITABLE), N(VFW_E_NO_CAPTURE_HARDWARE), N(VFW_E_DVD_OPERATION_INHIBITED),
    N(VFW_E_DVD_INVALIDDOMAIN), N(VFW_E_CODECAPI_NO_CURRENT_VALUE),
    {static_cast<HRESULT>(0x80070002), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {static_cast<HRESULT>(0x80070003), "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)"},
    {static_cast<HRESULT>(0x80070005), "E_ACCESSDENIED"},
    {static_cast<HRESULT>(0x80070027), "HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL)"},
    {static_cast<HRESULT>(0x80070070), "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
    {static_cast<HRESULT>(0x8007007E), "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)"},
    {static_cast<HRESULT>(0x8007007F), "HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)"},
    {static_cast<HRESULT>(0x800700C1), "HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)"},
};
// clang-format on
#undef N

// Each line break or tab becomes one space and trailing spaces go, so "Not found.\r\n" ends as
// "Not found.". Runs inside the text are not collapsed: an inner "\r\n" leaves two spaces. Working
// on bytes after the conversion is fine, because UTF-8 never uses a byte below 0x80 inside a
// multi-byte character.
std::string OneLine(std::wstring text) {
  std::string s = Narrow(text);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  // The conversion call treats a source length of 0 as an error, so empty text is answered before
  // it.
  if (text.empty()) return std::string();
  // The first call only measures. The explicit source length keeps the terminator out of the
  // count, so n is exactly the string's size in bytes; a single é counts as 2.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  // Measures as Narrow does, but n counts UTF-16 units: a character beyond the basic plane takes 4
  // bytes in the input and 2 units here.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
  return out;
}

std::string HresultName(HRESULT hr) {
  char code[16];
  // HRESULT is a signed long, so the cast gives %lX the unsigned value it expects. The text takes
  // 11 characters with its terminator.
  snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  for (const Name& n : kNames)
    if (n.hr == hr) return std::string(n.name) + " (" + code + ")";
  // A Win32 error wrapped in an HRESULT keeps its number in the low 16 bits: 0x80070020 gives
  // "HRESULT_FROM_WIN32(32) (0x80070020)". Codes of other facilities fall through to the bare hex.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
    char win32[48];
    snprintf(win32, sizeof win32, "HRESULT_FROM_WIN32(%lu)", static_cast<unsigned long>(HRESULT_CODE(hr)));
    return std::string(win32) + " (" + code + ")";
  }
  return code;
}

std::string HresultText(HRESULT hr) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the address of
  // buffer behind a cast. IGNORE_INSERTS leaves placeholders such as %1 as they stand; without it
  // they would call for arguments that are not passed.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0) {
    // DirectShow's own codes carry their texts in quartz.dll.
    HMODULE quartz = LoadLibraryW(L"quartz.dll");
    if (quartz) {
      // The same lookup, now in the module's own message table. If this fails too, n stays 0 and
      // the result is empty.
      n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                         quartz, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    }
  }
  std::string text;
  // n excludes the terminator, so it is the exact length to copy. The copy has to come before
  // LocalFree, which releases the buffer that FormatMessageW allocated.
  if (n && buffer) text = OneLine(std::wstring(buffer, n));
  if (buffer) LocalFree(buffer);
  return text;
}

}  // namespace mivograph
