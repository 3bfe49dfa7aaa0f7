// Intelligent connect through each of our filters: IGraphBuilder::Connect from the platform's
// parser to our input, whatever the graph manager inserts, and IGraphBuilder::Render on our output.
#include "platform_filter_cases.h"

#include <string>

#include "bounded_calls.h"

using namespace mivo_test;

namespace {

// For each filter case, a short media file is written and opened through a reader and parser, the
// graph manager joins the parser to the filter, and the filter's output is rendered. With a
// renderer the stream must play to its end; without one, the only accepted answer is
// VFW_E_CANNOT_RENDER with the output unconnected. Both paths then stop the graph, release
// everything and compare the live object count with its starting value.
constexpr DWORD kBound = 20000;

class PlatformIntelligentConnect : public testing::TestWithParam<FilterCase> {};

// gtest accepts only letters, digits and underscores in these names, and each must be unique, so
// the names in kFilterCases have to keep to that.
std::string CaseName(const testing::TestParamInfo<FilterCase>& info) { return info.param.name; }

// Returns null for an unconnected pin; otherwise the caller owns the reference and must release
// it.
IPin* PeerOf(IPin* pin) {
  IPin* peer = nullptr;
  pin->ConnectedTo(&peer);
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
    IBaseFilter* reader = nullptr;
    IBaseFilter* parser = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, c.medium == Medium::Wave ? CLSID_MivoTestWaveParser : CLSID_AviSplitter,
                                  &reader, &parser),
              S_OK);
    IBaseFilter* filter = CreateConfigured(c);
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(graph.Add(filter, L"filter"), S_OK);
    IPin* parserOut = FindPin(parser, PINDIR_OUTPUT);
    IPin* ourIn = FindPin(filter, PINDIR_INPUT);
    ASSERT_NE(parserOut, nullptr);
    ASSERT_NE(ourIn, nullptr);

    EXPECT_EQ(graph.graph->Connect(parserOut, ourIn), S_OK) << "intelligent connect from the parser";
    // The peer need not be the parser's pin, since the graph manager may put other filters
    // between, so only its presence is checked.
    IPin* upstream = PeerOf(ourIn);
    EXPECT_NE(upstream, nullptr) << "our input is connected to something";
    if (upstream) upstream->Release();

    // Render picks whatever renderer the platform has for our output; where it has none (no
    // audio device, no video surface under a bare X server) the graph manager says so.
    IPin* ourOut = FindPin(filter, PINDIR_OUTPUT);
    ASSERT_NE(ourOut, nullptr);
    const HRESULT rendered = graph.graph->Render(ourOut);
    IPin* downstream = PeerOf(ourOut);
    if (SUCCEEDED(rendered)) {
      EXPECT_NE(downstream, nullptr) << "Render succeeded but left our output unconnected";
      // With no clock, samples are rendered as they arrive instead of at their timestamps.
      graph.mediaFilter->SetSyncSource(nullptr);
      ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
      IMediaEvent* events = nullptr;
      ASSERT_EQ(graph.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)), S_OK);
      long code = 0;
      EXPECT_EQ(events->WaitForCompletion(kBound, &code), S_OK);
      // WaitForCompletion also returns S_OK when playback ends by an error or abort, so the event
      // code is checked as well.
      EXPECT_EQ(code, EC_COMPLETE);
      events->Release();
    } else {
      EXPECT_EQ(rendered, VFW_E_CANNOT_RENDER) << std::hex << rendered;
      EXPECT_EQ(downstream, nullptr) << "a failed Render leaves our output unconnected";
      fprintf(stderr, "%s: the platform has no renderer for this stream: Render gave 0x%08lx\n", c.name,
              static_cast<unsigned long>(rendered));
    }
    if (downstream) downstream->Release();

    // E_PENDING stays in place if Stop never finishes, which fails the check below.
    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = graph.control->Stop(); }, kBound, "IMediaControl::Stop");
    EXPECT_EQ(stopped, S_OK);
    ourOut->Release();
    ourIn->Release();
    parserOut->Release();
    graph.Release();
    filter->Release();
    parser->Release();
    reader->Release();
  }
  // Deleted only after the reader is released, as it may hold the file open until then.
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(MivoCanUnloadNow(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, PlatformIntelligentConnect, testing::ValuesIn(kFilterCases), CaseName);
