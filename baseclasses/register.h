// Registration of the module's class table: COM server keys and filter-mapper entries.
#pragma once
#include "base_filter.h"

// Registers (bRegister TRUE) or unregisters every row of g_Templates.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);
// The filter-mapper step for one filter's setup data, as IAMovieSetup uses it.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister);
