// A real platform graph: File Source (Async) and WAVE Parser, then Mivo AudioResample at
// 22050 Hz stereo, then our sink.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <mivo/iaudioresample.h>

#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"

using namespace mivo_test;

namespace {

// Power of one frequency in a run of samples (Goertzel).
double Power(const std::vector<int16_t>& x, double frequency, int rate) {
  // w is the phase step per sample, and k = 2 cos(w) is the only coefficient the recurrence needs.
  // For 1000 Hz at 22050 Hz, w is about 0.285 and k about 1.919.
  const double w = 2 * 3.141592653589793 * frequency / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // The squared magnitude is not divided by the length, so results compare only between runs of
  // equal length.
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace

TEST(AudioResampleGraph, WaveFileThroughThePlatformParserComesOutAtTheNewRateWithItsTone) {
  ComInit com;
  const int rate = 44100, seconds = 2, outRate = 22050;
  const double tone = 1000.0;
  // 44100 frames times 2 channels times 2 seconds gives 176400 interleaved values.
  std::vector<int16_t> pcm(static_cast<size_t>(rate * 2 * seconds));
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * 3.141592653589793 * tone * i / rate)));
    pcm[2 * i] = v;
    // Right is the negative of left, so a downmix would cancel to silence and a channel copied
    // over the other would show in the check near the end.
    pcm[2 * i + 1] = static_cast<int16_t>(-v);
  }
  std::wstring path = TempFilePath(L"mivo_audio_resample_graph.wav");
  ASSERT_TRUE(WriteWavFile(path, rate, 2, pcm));
  // Taken before the inner scope, so that everything created there has to be gone again when the
  // count is compared.
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    IBaseFilter* reader = nullptr;
    IBaseFilter* parser = nullptr;
    ASSERT_EQ(graph.AddFileSource(path, CLSID_MivoTestWaveParser, &reader, &parser), S_OK);
    IBaseFilter* resample = nullptr;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, reinterpret_cast<void**>(&resample)), S_OK);
    IAudioResample* control = nullptr;
    ASSERT_EQ(resample->QueryInterface(IID_IAudioResample, reinterpret_cast<void**>(&control)), S_OK);
    // Set before the pins are connected. Channels and bits equal the input's, so the rate is the
    // only thing that changes.
    ASSERT_EQ(control->SetOutputFormat(outRate, 2, 16), S_OK);
    CTestSink* sink = CTestSink::Create();
    ASSERT_EQ(graph.Add(resample, L"resample"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    // The input side goes first, because it gives the filter the input format that GetInputFormat
    // reports below.
    ASSERT_EQ(graph.Connect(parser, resample), S_OK);
    ASSERT_EQ(graph.Connect(resample, sink), S_OK);

    int inRate = 0, inChannels = 0, inBits = 0;
    EXPECT_EQ(control->GetInputFormat(&inRate, &inChannels, &inBits), S_OK);
    EXPECT_EQ(inRate, rate);
    EXPECT_EQ(inChannels, 2);
    EXPECT_EQ(inBits, 16);

    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(20000)) << "no end of stream";
    ASSERT_EQ(graph.control->Stop(), S_OK);

    std::vector<int16_t> left, right;
    // Starting at -1 lets a first sample at time 0 pass the strict comparison, while a repeated or
    // backward start time fails.
    REFERENCE_TIME lastStart = -1;
    const auto samples = sink->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples.front().discontinuity);
    for (const ReceivedSample& s : samples) {
      EXPECT_EQ(s.timeResult, S_OK);
      EXPECT_GT(s.start, lastStart);
      lastStart = s.start;
      const auto* v = reinterpret_cast<const int16_t*>(s.payload.data());
      for (size_t i = 0; i + 1 < s.payload.size() / 2; i += 2) {
        left.push_back(v[i]);
        right.push_back(v[i + 1]);
      }
    }
    // One 40 ms block at the output rate is the rounding allowed.
    const long expectedFrames = outRate * seconds, blockFrames = outRate / 25;
    // 22050 * 2 = 44100 frames are expected, give or take 22050 / 25 = 882.
    EXPECT_NEAR(static_cast<long>(left.size()), expectedFrames, blockFrames);
    // Away from the stream's edges: the tone dominates, and right is still minus left.
    std::vector<int16_t> middle(left.begin() + outRate / 2, left.begin() + outRate / 2 + 4410);
    // The 4410 samples are 0.2 s, which holds whole cycles of each frequency tested: 200 at 1000
    // Hz, 100 at 500 Hz, 1400 at 7000 Hz. The tone therefore hardly leaks into the others.
    const double atTone = Power(middle, tone, outRate);
    for (double other : {500.0, 1500.0, 3000.0, 7000.0}) {
      SCOPED_TRACE(other);
      EXPECT_GT(atTone, 1000 * Power(middle, other, outRate));
    }
    // Sampled every 997 frames, from half a second in to 100 frames before the end. The tolerance
    // of 1 leaves room for each channel being rounded by itself.
    for (size_t i = outRate / 2; i < left.size() - 100; i += 997) EXPECT_NEAR(right[i], -left[i], 1);

    control->Release();
    graph.Release();
    reader->Release();
    parser->Release();
    resample->Release();
    sink->Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  // S_OK needs every reference into the module to be released, which is why the Release calls come
  // first.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
