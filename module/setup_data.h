// The filters' registration records: merit, pins and media types for the filter mapper.
#pragma once
#include "streams.h"

// Filters that intelligent connect must never pick on its own.
constexpr DWORD kMivoMerit = MERIT_DO_NOT_USE;

extern const AMOVIESETUP_FILTER sudVideoFrameEater;
extern const AMOVIESETUP_FILTER sudAudioResample;
extern const AMOVIESETUP_FILTER sudBufferFilter;
extern const AMOVIESETUP_FILTER sudVideoBufferFilter;
extern const AMOVIESETUP_FILTER sudTimeOffset;
