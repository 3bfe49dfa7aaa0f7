// HRESULTs as people read them: the constant's name and the system's text.
#pragma once
#include <windows.h>

#include <string>

namespace mivograph {

std::string HresultName(HRESULT hr);  // "VFW_E_TYPE_NOT_ACCEPTED (0x8004022A)"
std::string HresultText(HRESULT hr);  // the system's message, one line, or empty
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

}  // namespace mivograph
