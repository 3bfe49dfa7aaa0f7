// ITimeOffsetFilter: the control interface of "Mivo TimeOffset", for C++ hosts.
#pragma once
#include <windows.h>
#include <unknwn.h>
#include <strmif.h>

// {A79D1EF9-BB85-4FDA-B212-8C5104AE1FEE}
static const CLSID CLSID_MivoTimeOffset = {0xa79d1ef9, 0xbb85, 0x4fda, {0xb2, 0x12, 0x8c, 0x51, 0x04, 0xae, 0x1f, 0xee}};
// {E6000E5B-715A-4EEE-81D0-3C0FFFEFC96E}
static const CLSID CLSID_MivoTimeOffsetProperties = {
    0xe6000e5b, 0x715a, 0x4eee, {0x81, 0xd0, 0x3c, 0x0f, 0xff, 0xef, 0xc9, 0x6e}};
// {291960E6-D8D6-44B6-AEEC-E6D61EDD9468}
static const IID IID_ITimeOffsetFilter = {0x291960e6, 0xd8d6, 0x44b6, {0xae, 0xec, 0xe6, 0xd6, 0x1e, 0xdd, 0x94, 0x68}};

// Adds a signed offset (100-ns units) to the start and stop time of every sample.
struct ITimeOffsetFilter : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetTimeOffset(REFERENCE_TIME offset) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimeOffset(REFERENCE_TIME* pOffset) = 0;
};
