// The filters' registration records: merit, pins and media types for the filter mapper.
#pragma once
#include "streams.h"

// Filters that must never be picked by intelligent connect on their own.
constexpr DWORD kMivoMerit = MERIT_DO_NOT_USE;

extern const AMOVIESETUP_FILTER sudTimeOffset;
