// Intelligent connect through each of our filters: IGraphBuilder::Connect from the platform's
// parser to our input, whatever the graph manager inserts, and IGraphBuilder::Render on our output.
#include "platform_filter_cases.h"

#include <string>

#include "bounded_calls.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 20000;

class PlatformIntelligentConnect : public testing::TestWithParam<FilterCase> {};

std::string CaseName(const testing::TestParamInfo<FilterCase>& info) { return info.param.name; }

ComPtr<IPin> PeerOf(IPin* pin) {
  ComPtr<IPin> peer;
  pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
  return peer;
}

}  // namespace

TEST_P(PlatformIntelligentConnect, ConnectFromTheParserAndRenderOurOutput) {
  ComInit com;
  const FilterCase& c = GetParam();
  const std::wstring path = ShortMediumPath(L"mivo_connect_", c);
  ASSERT_TRUE(WriteShortMedium(c.medium, path));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> reader;
    ComPtr<IBaseFilter> parser;
    ASSERT_EQ(graph.AddFileSource(path, c.medium == Medium::Wave ? CLSID_MivoTestWaveParser : CLSID_AviSplitter,
                                  reader.ReleaseAndGetAddressOf(), parser.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<IBaseFilter> filter = CreateConfigured(c);
    ASSERT_TRUE(filter);
    ASSERT_EQ(graph.Add(filter.Get(), L"filter"), S_OK);
    {
      // Pins go before the graph does: the parser frees its own when taken out.
      ComPtr<IPin> parserOut = FindPin(parser.Get(), PINDIR_OUTPUT);
      ComPtr<IPin> ourIn = FindPin(filter.Get(), PINDIR_INPUT);
      ASSERT_TRUE(parserOut);
      ASSERT_TRUE(ourIn);

      EXPECT_EQ(graph.graph->Connect(parserOut.Get(), ourIn.Get()), S_OK) << "intelligent connect from the parser";
      EXPECT_TRUE(PeerOf(ourIn.Get())) << "our input is connected to something";

      // Render picks whatever renderer the platform has for our output; where it has none (no
      // audio device, no video surface under a bare X server) the graph manager says so.
      ComPtr<IPin> ourOut = FindPin(filter.Get(), PINDIR_OUTPUT);
      ASSERT_TRUE(ourOut);
      const HRESULT rendered = graph.graph->Render(ourOut.Get());
      ComPtr<IPin> downstream = PeerOf(ourOut.Get());
      if (SUCCEEDED(rendered)) {
        EXPECT_TRUE(downstream) << "Render succeeded but left our output unconnected";
        graph.mediaFilter->SetSyncSource(nullptr);
        ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
        ComPtr<IMediaEvent> events;
        ASSERT_EQ(graph.graph.As(IID_IMediaEvent, &events), S_OK);
        long code = 0;
        EXPECT_EQ(events->WaitForCompletion(kBound, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
      } else {
        EXPECT_EQ(rendered, VFW_E_CANNOT_RENDER) << std::hex << rendered;
        EXPECT_FALSE(downstream) << "a failed Render leaves our output unconnected";
        fprintf(stderr, "%s: the platform has no renderer for this stream: Render gave 0x%08lx\n", c.name,
                static_cast<unsigned long>(rendered));
      }

      HRESULT stopped = E_PENDING;
      CallBounded([&] { stopped = graph.control->Stop(); }, kBound, "IMediaControl::Stop");
      EXPECT_EQ(stopped, S_OK);
    }
    graph.Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, PlatformIntelligentConnect, testing::ValuesIn(kFilterCases), CaseName);
