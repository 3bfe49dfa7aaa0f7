// Registration of the module's class table: COM server keys and filter-mapper entries.
#pragma once
#include "base_filter.h"
#include "com_ptr.h"

struct CFactoryTemplate;

// Registers (bRegister TRUE) or unregisters every row of g_Templates.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);
// The filter-mapper step for one filter's setup data, as IAMovieSetup uses it.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister);

// Pieces of the registration walk.
HRESULT FromWin32(DWORD error);
void ClassKeyName(const CLSID* clsid, wchar_t (&name)[64]);
HRESULT RegisterServer(const CFactoryTemplate& row, const wchar_t* modulePath);
void DeleteKeyTree(HKEY parent, const wchar_t* name);
// IFilterMapper2, or else IFilterMapper: one of the two is set on success.
HRESULT CreateMapper(ComPtr<IFilterMapper2>* mapper2, ComPtr<IFilterMapper>* mapper);
HRESULT MapFilter(IFilterMapper2* mapper2, IFilterMapper* mapper, const CFactoryTemplate& row,
                  const AMOVIESETUP_FILTER* setup, BOOL bRegister);
