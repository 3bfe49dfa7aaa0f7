// mivo.ax from beside the test program, its classes created without the registry (the graph
// kit's loader), and the smallest graphs the tests build around them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "module_loader.h"
#include "pin_lookup.h"
#include "streams.h"

namespace mivo_test {

using mivo::CanUnloadNowBesideExe;
using mivo::CreateBesideExe;
using mivo::ExeDirectory;
using mivo::FindPin;
using mivo::GetClassObjectBesideExe;
using mivo::LibraryPath;

// The smallest graph a filter test needs: the platform's graph manager with our source,
// the filter under test and our sink, connected directly.
struct Graph {
  Graph() = default;
  ~Graph() { Release(); }  // a failed assertion still takes the graph down
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaFilter> mediaFilter;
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

// name in the temporary directory.
std::wstring TempFilePath(const wchar_t* name);

// A WAVE file of 16-bit PCM written to path; returns false on failure.
bool WriteWavFile(const std::wstring& path, int rate, int channels, const std::vector<int16_t>& frames);

}  // namespace mivo_test
