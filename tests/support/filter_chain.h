// The graph a filter's own tests build: our test source, one filter, our test sink, in the
// platform's graph manager. The filter comes from mivo.ax by its CLSID, or is one the program
// made itself (its code linked in). A filter's fixture derives from it, takes the filter's
// control interface and changes what it must, then calls Connect.
#pragma once
#include <gtest/gtest.h>

#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

namespace mivo_test {

class FilterChain {
 public:
  // The source offers mt with sourceBuffers buffers of sourceSize bytes; nothing connected yet.
  FilterChain(const CMediaType& mt, const CLSID& clsid, long sourceBuffers = 4, long sourceSize = 65536)
      : FilterChain(mt, nullptr, sourceBuffers, sourceSize) {
    EXPECT_EQ(CreateBesideExe(clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  }
  // linked: the filter under test, made by the program; nullptr leaves filter empty.
  FilterChain(const CMediaType& mt, IBaseFilter* linked, long sourceBuffers = 4, long sourceSize = 65536)
      : type(mt) {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, sourceBuffers, sourceSize));
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    if (linked) filter = ComPtr<IBaseFilter>(linked);
  }
  ~FilterChain() { graph.Release(); }
  FilterChain(const FilterChain&) = delete;
  FilterChain& operator=(const FilterChain&) = delete;

  // The graph made and source, filter (named name) and sink connected, the source with type;
  // true when it all connected, a failure when it did not.
  bool Connect(const wchar_t* name) {
    EXPECT_EQ(graph.Create(), S_OK);
    const HRESULT hr = graph.AddChain(source.Get(), filter.Get(), name, sink.Get(), &type);
    EXPECT_EQ(hr, S_OK);
    return hr == S_OK;
  }
  void Run() { ASSERT_EQ(graph.control->Run(), S_OK); }

  ComInit com;
  CMediaType type;
  Graph graph;
  ComPtr<CTestSource> source;
  ComPtr<CTestSink> sink;
  ComPtr<IBaseFilter> filter;
};

}  // namespace mivo_test
