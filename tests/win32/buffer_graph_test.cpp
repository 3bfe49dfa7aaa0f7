// A real platform graph: File Source (Async) and WAVE Parser, then Mivo BufferFilter, then our sink.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <mivo/ibufferfilter.h>

#include "bounded_calls.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"

using namespace mivo_test;

TEST(BufferGraph, WaveFileThroughThePlatformParserArrivesByteForByte) {
  ComInit com;
  const int rate = 48000, channels = 2, seconds = 2;
  std::vector<int16_t> pcm(static_cast<size_t>(rate * channels * seconds));
  // The values stay between -9000 and 9010, well inside 16 bits. The added i % 11 roughens the
  // sine so that lost or shifted samples show up. The sum is unsigned, but the cast keeps the low
  // 16 bits, so negative values come out right.
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.013)) + i % 11);
  std::wstring path = TempFilePath(L"mivo_buffer_graph.wav");
  ASSERT_TRUE(WriteWavFile(path, rate, channels, pcm));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    IBaseFilter* reader = nullptr;
    IBaseFilter* parser = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, CLSID_MivoTestWaveParser, &reader, &parser), S_OK);
    IBaseFilter* buffer = nullptr;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoBufferFilter, IID_IBaseFilter, reinterpret_cast<void**>(&buffer)), S_OK);
    IBufferFilter* control = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IBufferFilter, reinterpret_cast<void**>(&control)), S_OK);
    // Must come before the output is connected, because a connected filter refuses a new count.
    ASSERT_EQ(control->SetBufferCount(6), S_OK);
    CTestSink* sink = CTestSink::Create();
    ASSERT_EQ(graph.Add(buffer, L"buffer"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    // The input is connected first, since the output offers the type that the input was given.
    ASSERT_EQ(graph.Connect(parser, buffer), S_OK);
    ASSERT_EQ(graph.Connect(buffer, sink), S_OK);

    ASSERT_EQ(graph.control->Run(), S_OK);
    // End of stream travels through the queue behind the last sample, so once it arrives the sink
    // has the whole file.
    ASSERT_TRUE(sink->WaitForEndOfStream(20000)) << "no end of stream";
    LONG free = 0;
    EXPECT_EQ(control->GetFreeBufferCount(&free), S_OK);
    EXPECT_EQ(free, 6) << "nothing left in the queue after end of stream";
    HRESULT hr = E_PENDING;
    CallBounded([&] { hr = graph.control->Stop(); }, 10000, "IMediaControl::Stop");
    ASSERT_EQ(hr, S_OK);

    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    std::vector<uint8_t> expected(bytes, bytes + pcm.size() * 2);
    std::vector<uint8_t> delivered;
    REFERENCE_TIME lastStop = 0;
    for (const ReceivedSample& s : sink->Samples()) {
      ASSERT_EQ(s.timeResult, S_OK);
      // Starting from 0, each start must equal the stop before it, so a gap, an overlap or a lost
      // sample fails here.
      EXPECT_EQ(s.start, lastStop) << "times pass through unchanged and contiguous";
      lastStop = s.stop;
      EXPECT_FALSE(s.hasType);
      delivered.insert(delivered.end(), s.payload.begin(), s.payload.end());
    }
    EXPECT_EQ(delivered.size(), expected.size());
    EXPECT_TRUE(delivered == expected);
    // Reference time counts units of 100 ns, so two seconds are 20000000.
    EXPECT_EQ(lastStop, seconds * 10000000LL);
    EXPECT_EQ(sink->EndOfStreamCount(), 1);

    // These are the test's own raw references. They must be gone before the object count and the
    // unload check below.
    control->Release();
    graph.Release();
    reader->Release();
    parser->Release();
    buffer->Release();
    sink->Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
