// Recording what our filters make with the platform's AVI Mux and File Writer, and reading the
// file back through File Source and AVI Splitter.
#include "platform_filter_cases.h"

#include <string>

#include "bounded_calls.h"

using namespace mivo_test;

namespace {

constexpr DWORD kCompleteMs = 20000, kStopMs = 10000;

// {E2510970-F137-11CE-8B67-00AA00A3F1A6}
const CLSID kClsidAviMux = {0xe2510970, 0xf137, 0x11ce, {0x8b, 0x67, 0x00, 0xaa, 0x00, 0xa3, 0xf1, 0xa6}};
// {8596E5F0-0DA5-11D0-BD21-00A0C911CE86}
const CLSID kClsidFileWriter = {0x8596e5f0, 0x0da5, 0x11d0, {0xbd, 0x21, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};

ComPtr<IBaseFilter> CreatePlatform(REFCLSID clsid) {
  ComPtr<IBaseFilter> filter;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
  return filter;
}

// parser → our filter → AVI Mux → File Writer on output, run to its end.
// What the mux refused, if anything: the graph runs only when the mux took our output and pauses.
struct MuxRefusal {
  const char* step = nullptr;
  HRESULT hr = S_OK;
};

void Record(const FilterCase& c, const std::wstring& input, const std::wstring& output, MuxRefusal* refusal) {
  ComPtr<IBaseFilter> filter = CreateConfigured(c);
  ComPtr<IBaseFilter> mux = CreatePlatform(kClsidAviMux);
  ComPtr<IBaseFilter> writer = CreatePlatform(kClsidFileWriter);
  ASSERT_TRUE(filter);
  ASSERT_TRUE(mux);
  ASSERT_TRUE(writer);
  {
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(writer.As(IID_IFileSinkFilter, &sink), S_OK);
    EXPECT_EQ(sink->SetFileName(output.c_str(), nullptr), S_OK);
  }
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> reader;
    ComPtr<IBaseFilter> parser;
    EXPECT_EQ(graph.AddFileSource(input, c.medium == Medium::Wave ? CLSID_MivoTestWaveParser : CLSID_AviSplitter,
                                  reader.ReleaseAndGetAddressOf(), parser.ReleaseAndGetAddressOf()),
              S_OK);
    EXPECT_EQ(graph.Add(filter.Get(), L"filter under test"), S_OK);
    EXPECT_EQ(graph.Add(mux.Get(), L"avi mux"), S_OK);
    EXPECT_EQ(graph.Add(writer.Get(), L"file writer"), S_OK);
    // The mux reconnects its connected inputs when its output connects, and its input's
    // GetAllocator then reads a null allocator: so its output is connected first.
    EXPECT_EQ(graph.Connect(mux.Get(), writer.Get()), S_OK);
    EXPECT_EQ(graph.Connect(parser.Get(), filter.Get()), S_OK);
    // Wine 8's mux answers E_NOTIMPL to an audio input.
    HRESULT hr = graph.Connect(filter.Get(), mux.Get());
    if (FAILED(hr)) *refusal = {"connect our output to the mux", hr};

    // Wine 8's mux answers E_NOTIMPL to Pause behind its File Writer, and a graph run anyway
    // has it crash in Receive: the graph runs only when the mux can pause.
    if (SUCCEEDED(hr)) {
      hr = mux->Pause();
      mux->Stop();
      if (FAILED(hr)) *refusal = {"pause the mux", hr};
    }
    if (SUCCEEDED(hr)) {
      ComPtr<IMediaEventEx> events;
      ASSERT_EQ(graph.graph.As(IID_IMediaEventEx, &events), S_OK);
      EXPECT_TRUE(SUCCEEDED(graph.control->Run()));
      long code = 0;
      EXPECT_EQ(events->WaitForCompletion(kCompleteMs, &code), S_OK);
      EXPECT_EQ(code, EC_COMPLETE);
      HRESULT stopped = E_PENDING;
      CallBounded([&] { stopped = graph.control->Stop(); }, kStopMs, "IMediaControl::Stop");
      EXPECT_EQ(stopped, S_OK);
    }
    graph.Release();
  }
}

// The samples of the written file's one stream, as the AVI Splitter gives them back.
std::vector<GrabbedSample> ReadBack(const std::wstring& path) {
  PlatformGraph graph;
  graph.after.RecordSamples();
  const char* failedStep = nullptr;
  const HRESULT built = graph.Build(path, Medium::Avi, nullptr, &failedStep);
  EXPECT_EQ(built, S_OK) << "failed to " << (failedStep ? failedStep : "");
  if (FAILED(built)) return {};
  EXPECT_TRUE(SUCCEEDED(graph.Run()));
  EXPECT_EQ(graph.WaitForCompletion(kCompleteMs), S_OK) << "no EC_COMPLETE reading back";
  EXPECT_EQ(graph.Stop(), S_OK);
  return graph.after.Samples();
}

struct Recording {
  std::wstring input, output;
  explicit Recording(const FilterCase& c)
      : input(TempFilePath((L"mivo_record_in_" + std::to_wstring(static_cast<int>(c.output)) +
                            (c.medium == Medium::Wave ? L".wav" : L".avi"))
                               .c_str())),
        output(TempFilePath((L"mivo_record_out_" + std::to_wstring(static_cast<int>(c.output)) + L".avi").c_str())) {
    EXPECT_TRUE(WriteShortMedium(c.medium, input));
    DeleteFileW(output.c_str());
  }
  ~Recording() {
    DeleteFileW(input.c_str());
    DeleteFileW(output.c_str());
  }
};

}  // namespace

TEST(PlatformRecording, VideoBufferOutputWrittenByAviMuxReadsBackFrameForFrame) {
  ComInit com;
  ASSERT_NE(CaseWithOutput(Output::PacedPictures), nullptr);
  const FilterCase& c = *CaseWithOutput(Output::PacedPictures);
  Recording files(c);
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  MuxRefusal refusal;
  Record(c, files.input, files.output, &refusal);
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
  if (refusal.step)
    GTEST_SKIP() << "the platform's AVI Mux refused to " << refusal.step << ": 0x" << std::hex << refusal.hr;

  const std::vector<ExpectedSample> produced = ExpectedRun(c, 0, 0);
  const std::vector<GrabbedSample> back = ReadBack(files.output);
  ASSERT_EQ(back.size(), produced.size());
  for (size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].payload.size(), kOutBytes);
    EXPECT_TRUE(back[i].payload == produced[i].payload);
  }
}

TEST(PlatformRecording, AudioResampleOutputWrittenByAviMuxReadsBackByteForByte) {
  ComInit com;
  ASSERT_NE(CaseWithOutput(Output::Resampled), nullptr);
  const FilterCase& c = *CaseWithOutput(Output::Resampled);
  Recording files(c);
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  MuxRefusal refusal;
  Record(c, files.input, files.output, &refusal);
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
  if (refusal.step)
    GTEST_SKIP() << "the platform's AVI Mux refused to " << refusal.step << ": 0x" << std::hex << refusal.hr;

  std::vector<uint8_t> produced;
  for (const ExpectedSample& s : ExpectedRun(c, 0, 0))
    produced.insert(produced.end(), s.payload.begin(), s.payload.end());
  const std::vector<GrabbedSample> back = ReadBack(files.output);
  EXPECT_EQ(Joined(back).size(), produced.size());
  EXPECT_TRUE(Joined(back) == produced);
}
