#include "setup_data.h"

#include <mivo/itimeoffsetfilter.h>

namespace {

// Any major type, any subtype: the platform's wildcard.
const AMOVIESETUP_MEDIATYPE sudAnyType[] = {{&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL}};

// Shared by the filters that accept any media type.
const AMOVIESETUP_PIN sudPinsAny[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyType},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyType},
};

}  // namespace

const AMOVIESETUP_FILTER sudTimeOffset = {&CLSID_MivoTimeOffset, L"Mivo TimeOffset", kMivoMerit, 2, sudPinsAny};
