// Registration records shared by filters: the Input and Output pins of a filter that takes any
// media type and passes it on, registered with the platform's wildcards.
#pragma once
#include "base_filter.h"

inline const AMOVIESETUP_MEDIATYPE sudAnyType[] = {{&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL}};

inline const AMOVIESETUP_PIN sudPinsAnyType[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyType},
};
