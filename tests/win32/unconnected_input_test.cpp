// Every filter paused with its input unconnected tells downstream at once that no data will come.
#include <gtest/gtest.h>

#include "bounded_calls.h"
#include "library_filters.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

// Wires each library filter between a test source and sink, cuts its input link, then pauses sink
// and filter directly, not through the graph. The output stays connected, so the end of stream can
// reach the sink.
TEST(UnconnectedInput, PauseSendsEndOfStreamDownstream) {
  ComInit com;
  for (const LibraryFilter& c : kLibraryFilters) {
    SCOPED_TRACE(c.name);
    CMediaType type = c.video ? VideoType(MEDIASUBTYPE_YUY2, 320, 240, 400000) : PcmType(44100, 2);
    CTestSource* source = CTestSource::Create(type, 4, c.video ? 320 * 240 * 2 : 65536);
    CTestSink* sink = CTestSink::Create();
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(MivoCreate(*c.clsid, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    {
      Graph graph;
      ASSERT_EQ(graph.Create(), S_OK);
      ASSERT_EQ(graph.AddChain(source, filter, L"filter", sink, &type), S_OK);
      IPin* input = FindPin(filter, PINDIR_INPUT, true);
      ASSERT_NE(input, nullptr);
      // The graph's Disconnect breaks one pin only, so each end of the link needs its own call.
      ASSERT_EQ(graph.graph->Disconnect(source->OutputPin()), S_OK);
      ASSERT_EQ(graph.graph->Disconnect(input), S_OK);
      input->Release();

      // Downstream first: the sink must be active before the filter's Pause sends the end of
      // stream.
      ASSERT_EQ(sink->Pause(), S_OK);
      ASSERT_EQ(filter->Pause(), S_OK);
      EXPECT_TRUE(sink->WaitForEndOfStream(10000)) << "downstream never heard that nothing will come";
      EXPECT_EQ(filter->Pause(), S_OK);
      EXPECT_EQ(sink->EndOfStreamCount(), 1) << "a second Pause tells it again";
      // Starts as a failure, so only a Stop that returned can make it S_OK.
      HRESULT hr = E_PENDING;
      CallBounded([&] { hr = filter->Stop(); }, 10000, "Stop with the input unconnected");
      EXPECT_EQ(hr, S_OK);
      sink->Stop();
      graph.Release();
    }
    filter->Release();
    sink->Release();
    source->Release();
  }
  // A filter reference leaked in the loop would show here.
  EXPECT_EQ(MivoCanUnloadNow(), S_OK);
}
