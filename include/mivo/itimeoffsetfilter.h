// ITimeOffsetFilter: the control interface of "Mivo TimeOffset", for C++ hosts.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <strmif.h>

#include "mivo_clsids.h"

// {291960E6-D8D6-44B6-AEEC-E6D61EDD9468}
static const IID IID_ITimeOffsetFilter = {0x291960e6, 0xd8d6, 0x44b6, {0xae, 0xec, 0xe6, 0xd6, 0x1e, 0xdd, 0x94, 0x68}};

// Adds a signed offset (100-ns units) to the start and stop time of every sample.
struct ITimeOffsetFilter : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTimeOffset(REFERENCE_TIME offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeOffset(REFERENCE_TIME* pOffset) = 0;
};
