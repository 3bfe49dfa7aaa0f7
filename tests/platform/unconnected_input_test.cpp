// Every filter paused with its input unconnected tells downstream at once that no data will come.
#include <gtest/gtest.h>

#include "bounded_calls.h"
#include "library_filters.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

// Builds source, filter and sink as a working chain first, so the output pin has a peer and an
// agreed type, then takes only the input connection away.
TEST(UnconnectedInput, PauseSendsEndOfStreamDownstream) {
  ComInit com;
  for (const LibraryFilter& c : kLibraryFilters) {
    SCOPED_TRACE(c.name);
    CMediaType type = c.video ? VideoType(MEDIASUBTYPE_YUY2, 320, 240, 400000) : PcmType(44100, 2);
    auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, c.video ? 320 * 240 * 2 : 65536));
    auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(*c.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    {
      Graph graph;
      ASSERT_EQ(graph.Create(), S_OK);
      ASSERT_EQ(graph.AddChain(source.Get(), filter.Get(), L"filter", sink.Get(), &type), S_OK);
      {
        ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT, true);
        ASSERT_TRUE(input);
        // IFilterGraph::Disconnect undoes one end only, so both the source's pin and the filter's
        // input need their own call.
        ASSERT_EQ(graph.graph->Disconnect(source->OutputPin()), S_OK);
        ASSERT_EQ(graph.graph->Disconnect(input.Get()), S_OK);
      }

      // Filters are paused one by one, the sink first, so it is already active when the filter's
      // Pause sends the end of stream. The source is never started and no longer connected, so the
      // signal can only come from the filter.
      ASSERT_EQ(sink->Pause(), S_OK);
      ASSERT_EQ(filter->Pause(), S_OK);
      EXPECT_TRUE(sink->WaitForEndOfStream(10000)) << "downstream never heard that nothing will come";
      EXPECT_EQ(filter->Pause(), S_OK);
      EXPECT_EQ(sink->EndOfStreamCount(), 1) << "a second Pause tells it again";
      // E_PENDING keeps a Stop that never delivered its result from passing as S_OK.
      HRESULT hr = E_PENDING;
      CallBounded([&] { hr = filter->Stop(); }, 10000, "Stop with the input unconnected");
      EXPECT_EQ(hr, S_OK);
      sink->Stop();
      graph.Release();
    }
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
