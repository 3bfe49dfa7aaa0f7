/*
 * Builds the filters' registration records as constant data, from the bottom up: media type lists
 * feed pin arrays, and each filter record points to one pin array beside its CLSID, name and
 * merit. The records hold pointers rather than copies, so all they reach has static storage.
 */
#include "setup_data.h"

#include <mivo/mivo_clsids.h>

namespace {

// The platform's pin structure takes a non-const LPWSTR, while a literal is const; the cast only
// bridges the types, so nothing may write through the result.
LPWSTR PinName(const wchar_t* name) { return const_cast<LPWSTR>(name); }

// A null major type or subtype is the platform's wildcard.
const AMOVIESETUP_MEDIATYPE sudAnyType[] = {{&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE sudAnyVideo[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const AMOVIESETUP_MEDIATYPE sudPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const AMOVIESETUP_MEDIATYPE sudYuvIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12},
                                          {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                          {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY}};
const AMOVIESETUP_MEDIATYPE sudYv12Out[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_YV12}};

// Shared by the two filters that accept any media type.
const AMOVIESETUP_PIN sudPinsAny[] = {
    {PinName(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyType},
    {PinName(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyType},
};
const AMOVIESETUP_PIN sudPinsVideo[] = {
    {PinName(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyVideo},
    {PinName(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudAnyVideo},
};
const AMOVIESETUP_PIN sudPinsPcm[] = {
    {PinName(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudPcm},
    {PinName(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudPcm},
};
// The numbers before the type lists are written by hand and must match their lengths: 3 for
// sudYuvIn, 1 for sudYv12Out. A larger one would send readers past the array.
const AMOVIESETUP_PIN sudPinsVideoBuffer[] = {
    {PinName(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 3, sudYuvIn},
    {PinName(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sudYv12Out},
};

}  // namespace

const AMOVIESETUP_FILTER sudVideoFrameEater = {&CLSID_MivoVideoFrameEater, L"Mivo VideoFrameEater", kMivoMerit, 2,
                                               sudPinsVideo};
const AMOVIESETUP_FILTER sudAudioResample = {&CLSID_MivoAudioResample, L"Mivo AudioResample", kMivoMerit, 2,
                                             sudPinsPcm};
const AMOVIESETUP_FILTER sudBufferFilter = {&CLSID_MivoBufferFilter, L"Mivo BufferFilter", kMivoMerit, 2, sudPinsAny};
const AMOVIESETUP_FILTER sudVideoBufferFilter = {&CLSID_MivoVideoBufferFilter, L"Mivo VideoBufferFilter", kMivoMerit, 2,
                                                 sudPinsVideoBuffer};
const AMOVIESETUP_FILTER sudTimeOffset = {&CLSID_MivoTimeOffset, L"Mivo TimeOffset", kMivoMerit, 2, sudPinsAny};
