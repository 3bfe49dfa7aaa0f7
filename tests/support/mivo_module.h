// Loads mivo.ax from beside the test program and creates its classes without the registry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "streams.h"

namespace mivo_test {

std::wstring ExeDirectory();
std::wstring MivoPath();
HMODULE MivoModule();  // loaded once, kept for the process

HRESULT MivoGetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
HRESULT MivoCreate(REFCLSID clsid, REFIID iid, void** ppv, IUnknown* pOuter = nullptr);
HRESULT MivoCanUnloadNow();

// The smallest graph a filter test needs: the platform's graph manager with our source,
// the filter under test and our sink, connected directly.
struct Graph {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaFilter* mediaFilter = nullptr;
  HRESULT Create();
  HRESULT Add(IBaseFilter* filter, const wchar_t* name);
  // Connects the first unconnected output of from to the first unconnected input of to.
  HRESULT Connect(IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* pmt = nullptr);
  // Our source, the filter under test and our sink, added and connected in that order; the source
  // connects with type. The first failure is returned.
  HRESULT AddChain(IBaseFilter* source, IBaseFilter* filter, const wchar_t* filterName, IBaseFilter* sink,
                   const AM_MEDIA_TYPE* type);
  // The platform's File Source (Async) on path and the given parser (WAVE Parser, AVI Splitter),
  // added and connected; both handed out referenced.
  HRESULT AddFileSource(const std::wstring& path, REFCLSID parserClsid, IBaseFilter** reader, IBaseFilter** parser);
  void Release();
};

// The first unconnected pin of that direction (any pin of it with includeConnected), referenced.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool includeConnected = false);

// name in the temporary directory.
std::wstring TempFilePath(const wchar_t* name);

// A WAVE file of 16-bit PCM written to path; returns false on failure.
bool WriteWavFile(const std::wstring& path, int rate, int channels, const std::vector<int16_t>& frames);

}  // namespace mivo_test
