// Our input pins take pushed samples only. The platform's File Source (Async) offers a pull pin
// (IAsyncReader) carrying a byte stream: each filter refuses it, so IGraphBuilder::Connect from the
// file source puts the platform's parser in between and the graph runs to its end with every
// sample right. A push pin offering a MEDIATYPE_Stream type is refused as well.
#include "platform_filter_cases.h"

#include <string>

#include "bounded_calls.h"
#include "graph_events.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 20000;

class PushPins : public testing::TestWithParam<FilterCase> {};

std::string CaseName(const testing::TestParamInfo<FilterCase>& info) { return info.param.name; }

ComPtr<IPin> PeerOf(IPin* pin) {
  ComPtr<IPin> peer;
  pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
  return peer;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
  PIN_INFO info = {};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

// The first type a pin offers; false when it offers none.
bool FirstOffered(IPin* pin, CMediaType* mt) {
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf()))) return false;
  AM_MEDIA_TYPE* first = nullptr;
  ULONG fetched = 0;
  if (types->Next(1, &first, &fetched) != S_OK || !first) return false;
  *mt = *first;
  DeleteMediaType(first);
  return true;
}

}  // namespace

TEST_P(PushPins, FileSourceIsRefusedAndConnectInsertsTheParser) {
  ComInit com;
  const FilterCase& c = GetParam();
  const std::wstring path = ShortMediumPath(L"mivo_push_", c);
  ASSERT_TRUE(WriteShortMedium(c.medium, path));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> reader;
    ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reader.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph.Add(reader.Get(), L"file source"), S_OK);
    {
      ComPtr<IFileSourceFilter> file;
      ASSERT_EQ(reader.As(IID_IFileSourceFilter, &file), S_OK);
      ASSERT_EQ(file->Load(path.c_str(), nullptr), S_OK);
    }
    ComPtr<IBaseFilter> filter = CreateConfigured(c);
    ASSERT_TRUE(filter);
    ASSERT_EQ(graph.Add(filter.Get(), L"filter"), S_OK);
    CountingGrabberCallback after;
    after.RecordSamples();
    ComPtr<IBaseFilter> grabber, renderer;
    ASSERT_EQ(CreateCountingGrabber(&after, grabber.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               renderer.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph.Add(grabber.Get(), L"grabber"), S_OK);
    ASSERT_EQ(graph.Add(renderer.Get(), L"null renderer"), S_OK);
    {
      ComPtr<IPin> fileOut = FindPin(reader.Get(), PINDIR_OUTPUT);
      ComPtr<IPin> ourIn = FindPin(filter.Get(), PINDIR_INPUT);
      ASSERT_TRUE(fileOut);
      ASSERT_TRUE(ourIn);
      CMediaType byteStream;
      ASSERT_TRUE(FirstOffered(fileOut.Get(), &byteStream));
      EXPECT_EQ(byteStream.majortype, MEDIATYPE_Stream);

      // Directly, with or without the file source's own type: the pull pin is refused. Our pin
      // says VFW_E_NO_TRANSPORT; the file source's Connect reports that in its own words.
      EXPECT_EQ(ourIn->ReceiveConnection(fileOut.Get(), &byteStream), VFW_E_NO_TRANSPORT);
      EXPECT_TRUE(FAILED(graph.graph->ConnectDirect(fileOut.Get(), ourIn.Get(), nullptr)));
      EXPECT_TRUE(FAILED(graph.graph->ConnectDirect(fileOut.Get(), ourIn.Get(), &byteStream)));
      EXPECT_FALSE(PeerOf(ourIn.Get()));
      EXPECT_FALSE(PeerOf(fileOut.Get()));
      EXPECT_EQ(ourIn->QueryAccept(&byteStream), S_FALSE);

      // Intelligent connect puts a parser in between, which pushes.
      ASSERT_EQ(graph.graph->Connect(fileOut.Get(), ourIn.Get()), S_OK);
      ComPtr<IPin> upstream = PeerOf(ourIn.Get());
      ASSERT_TRUE(upstream);
      ComPtr<IBaseFilter> parser = FilterOf(upstream.Get());
      ASSERT_TRUE(parser);
      EXPECT_NE(parser.Get(), reader.Get());
      CMediaType connected;
      ASSERT_EQ(ourIn->ConnectionMediaType(&connected), S_OK);
      EXPECT_NE(connected.majortype, MEDIATYPE_Stream);
      EXPECT_EQ(PeerOf(fileOut.Get()) ? S_OK : E_FAIL, S_OK) << "the file source feeds the parser";
    }
    ASSERT_EQ(graph.Connect(filter.Get(), grabber.Get()), S_OK);
    ASSERT_EQ(graph.Connect(grabber.Get(), renderer.Get()), S_OK);

    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.graph.As(IID_IMediaEvent, &events), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    EXPECT_EQ(WaitForGraphCompletion(events.Get(), kBound), S_OK);
    ExpectSamples(c.medium, after.Samples(), ExpectedRun(c, 0, 0));

    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = graph.control->Stop(); }, kBound, "IMediaControl::Stop");
    EXPECT_EQ(stopped, S_OK);
    graph.Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

// A push pin offering a byte stream: refused at connection, in QueryAccept, and as a type
// attached to a sample.
TEST_P(PushPins, ByteStreamTypeIsRefused) {
  ComInit com;
  const FilterCase& c = GetParam();
  CMediaType stream;
  stream.SetType(&MEDIATYPE_Stream);
  stream.SetSubtype(c.medium == Medium::Wave ? &MEDIASUBTYPE_WAVE : &MEDIASUBTYPE_Avi);
  stream.SetFormatType(&FORMAT_None);
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(stream));
    ComPtr<IBaseFilter> filter = CreateConfigured(c);
    ASSERT_TRUE(filter);
    ASSERT_EQ(graph.Add(source.Get(), L"source"), S_OK);
    ASSERT_EQ(graph.Add(filter.Get(), L"filter"), S_OK);
    EXPECT_EQ(graph.Connect(source.Get(), filter.Get(), &stream), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(graph.Connect(source.Get(), filter.Get()), VFW_E_NO_ACCEPTABLE_TYPES);
    ComPtr<IPin> ourIn = FindPin(filter.Get(), PINDIR_INPUT);
    ASSERT_TRUE(ourIn);
    EXPECT_FALSE(PeerOf(ourIn.Get()));
    EXPECT_EQ(ourIn->QueryAccept(&stream), S_FALSE);
    graph.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, PushPins, testing::ValuesIn(kFilterCases), CaseName);
