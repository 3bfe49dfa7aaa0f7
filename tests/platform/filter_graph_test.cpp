// Each filter in a real platform graph: File Source (Async) and the platform's parser (WAVE Parser
// or AVI Splitter), then the filter, then our sink, run to end of stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>

#include "avi_file.h"
#include "bounded_calls.h"
#include "expected_pictures.h"
#include "media_types.h"
#include "mivo_module.h"
#include "paced_avi_frames.h"
#include "test_sink.h"

using namespace mivo_test;

namespace {

constexpr DWORD kEndOfStreamMs = 20000, kStopMs = 10000;

// What the file holds: 16-bit PCM, or the YUY2 frames of an AVI file.
struct Medium {
  std::vector<int16_t> pcm;
  std::vector<std::vector<uint8_t>> frames;
};

struct WaveFile {
  int rate, channels, seconds;
  std::function<std::vector<int16_t>(size_t count)> samples;  // count interleaved samples
};

struct AviFile {
  int width, height, frames;
  std::function<std::vector<uint8_t>(int index)> frame;
};

// One filter's graph: its source file, its settings, and what must come out of it. A hook left
// empty is skipped.
struct GraphCase {
  const char* name;
  const CLSID* clsid;
  bool wave;  // a WAVE file through the WAVE Parser; else an AVI file through the AVI Splitter
  WaveFile waveFile;
  AviFile aviFile;
  std::function<void(IBaseFilter*)> beforeConnect;
  std::function<void(IBaseFilter*)> afterConnect;
  std::function<void(IBaseFilter*)> atEndOfStream;  // while the graph still runs
  std::function<void(const Medium&, const std::vector<ReceivedSample>&)> expectSamples;
  std::function<void(IBaseFilter*)> afterStop;  // still in the graph
};

std::string CaseName(const testing::TestParamInfo<GraphCase>& info) { return info.param.name; }

template <typename Interface>
ComPtr<Interface> Control(IBaseFilter* filter, REFIID iid) {
  ComPtr<Interface> control;
  EXPECT_EQ(filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress()), S_OK);
  return control;
}

bool WriteMedium(const GraphCase& c, const std::wstring& path, Medium* medium) {
  if (c.wave) {
    const WaveFile& w = c.waveFile;
    medium->pcm = w.samples(static_cast<size_t>(w.rate * w.channels * w.seconds));
    return WriteWavFile(path, w.rate, w.channels, medium->pcm);
  }
  const AviFile& a = c.aviFile;
  for (int i = 0; i < a.frames; ++i) medium->frames.push_back(a.frame(i));
  return WriteYuy2AviFile(path, a.width, a.height, 30, 1, medium->frames);
}

std::vector<uint8_t> BytesOf(const std::vector<int16_t>& pcm, size_t from = 0) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  return std::vector<uint8_t>(bytes + from, bytes + pcm.size() * 2);
}

// Power of one frequency in a run of samples (Goertzel).
double Power(const std::vector<int16_t>& x, double frequency, int rate) {
  const double w = 2 * 3.141592653589793 * frequency / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int16_t v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

void ExpectShiftedAndCutAtZero(const Medium& in, const std::vector<ReceivedSample>& samples) {
  // 100 ms of 44.1 kHz stereo 16-bit lie before zero: 17640 bytes.
  const std::vector<uint8_t> expected = BytesOf(in.pcm, 17640);
  std::vector<uint8_t> delivered;
  bool seenData = false;
  REFERENCE_TIME lastStop = 0;
  for (const ReceivedSample& s : samples) {
    ASSERT_EQ(s.timeResult, S_OK);
    if (s.actualLength == 0) {
      EXPECT_FALSE(seenData) << "an empty sample after the cut";
      EXPECT_TRUE(s.preroll);
      EXPECT_LE(s.stop, 0);
      continue;
    }
    if (!seenData) {
      EXPECT_EQ(s.start, 0) << "the first sample with data starts at zero";
      EXPECT_FALSE(s.preroll);
      seenData = true;
    } else {
      EXPECT_EQ(s.start, lastStop);
    }
    lastStop = s.stop;
    delivered.insert(delivered.end(), s.payload.begin(), s.payload.end());
  }
  EXPECT_TRUE(seenData);
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
  EXPECT_EQ(lastStop, 9000000);
}

void ExpectBytesUnchanged(const Medium& in, const std::vector<ReceivedSample>& samples) {
  const std::vector<uint8_t> expected = BytesOf(in.pcm);
  std::vector<uint8_t> delivered;
  REFERENCE_TIME lastStop = 0;
  for (const ReceivedSample& s : samples) {
    ASSERT_EQ(s.timeResult, S_OK);
    EXPECT_EQ(s.start, lastStop) << "times pass through unchanged and contiguous";
    lastStop = s.stop;
    EXPECT_FALSE(s.hasType);
    delivered.insert(delivered.end(), s.payload.begin(), s.payload.end());
  }
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
  EXPECT_EQ(lastStop, 2 * 10000000LL);
}

constexpr int kResampleRate = 22050;
constexpr double kTone = 1000.0;

void ExpectToneAtTheNewRate(const Medium&, const std::vector<ReceivedSample>& samples) {
  std::vector<int16_t> left, right;
  REFERENCE_TIME lastStart = -1;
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
  // Two seconds; one 40 ms block at the output rate is the rounding allowed.
  const long expectedFrames = kResampleRate * 2, blockFrames = kResampleRate / 25;
  EXPECT_NEAR(static_cast<long>(left.size()), expectedFrames, blockFrames);
  ASSERT_GT(left.size(), static_cast<size_t>(kResampleRate / 2 + 4410));
  // Away from the stream's edges: the tone dominates, and right is still minus left.
  std::vector<int16_t> middle(left.begin() + kResampleRate / 2, left.begin() + kResampleRate / 2 + 4410);
  const double atTone = Power(middle, kTone, kResampleRate);
  for (double other : {500.0, 1500.0, 3000.0, 7000.0}) {
    SCOPED_TRACE(other);
    EXPECT_GT(atTone, 1000 * Power(middle, other, kResampleRate));
  }
  for (size_t i = kResampleRate / 2; i < left.size() - 100; i += 997) EXPECT_NEAR(right[i], -left[i], 1);
}

constexpr int kEaterWidth = 32, kEaterHeight = 16, kEaterFrames = 30;

void ExpectPacedTo15(const Medium& in, const std::vector<ReceivedSample>& samples) {
  // The frames the pacer keeps at 15 fps, and their times.
  const std::vector<int> kept = FramesKeptByPacer(kEaterFrames, 15.0);
  ASSERT_EQ(kept.size(), 16u);  // 0, 1, 2, then every second frame
  ASSERT_EQ(samples.size(), kept.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].timeResult, S_OK);
    EXPECT_EQ(samples[i].start, SplitterFrameStart(kept[i]));
    EXPECT_EQ(samples[i].payload, in.frames[static_cast<size_t>(kept[i])]);
    EXPECT_TRUE(samples[i].syncPoint);
  }
}

// Seeking asked of the frame eater is answered by the splitter's pin upstream.
void ExpectSeekingReachesTheSplitter(IBaseFilter* eater) {
  // The splitter frees its pins when taken out of the graph: these go first.
  ComPtr<IPin> eaterIn, splitterOut;
  ASSERT_EQ(eater->FindPin(L"XForm In", eaterIn.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(eaterIn->ConnectedTo(splitterOut.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IMediaSeeking> viaEater, atSplitter;
  ASSERT_EQ(eater->QueryInterface(IID_IMediaSeeking, viaEater.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_EQ(splitterOut.As(IID_IMediaSeeking, &atSplitter), S_OK);
  LONGLONG duration = 0, splitterDuration = -1;
  ASSERT_EQ(viaEater->GetDuration(&duration), S_OK);
  ASSERT_EQ(atSplitter->GetDuration(&splitterDuration), S_OK);
  EXPECT_EQ(duration, splitterDuration);
  EXPECT_NEAR(static_cast<double>(duration), 10000000.0, 20.0);

  LONGLONG current = 0, stop = 5000000;
  ASSERT_EQ(viaEater->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
            S_OK);
  LONGLONG splitterStop = 0;
  ASSERT_EQ(atSplitter->GetStopPosition(&splitterStop), S_OK);
  EXPECT_EQ(splitterStop, 5000000);
}

constexpr int kVideoBufferWidth = 640, kVideoBufferHeight = 480, kVideoBufferFrames = 20;

void ExpectPacedScaledAndFiltered(const Medium& in, const std::vector<ReceivedSample>& samples) {
  // The frames the pacer keeps at 15 fps, and their times.
  const std::vector<int> kept = FramesKeptByPacer(kVideoBufferFrames, 15.0);
  ASSERT_EQ(kept.size(), 11u);  // 0, 1, 2, then every second frame
  ASSERT_EQ(samples.size(), kept.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples[i].timeResult, S_OK);
    EXPECT_EQ(samples[i].start, SplitterFrameStart(kept[i]));
    EXPECT_EQ(samples[i].actualLength, static_cast<long>(kOutBytes));
    EXPECT_TRUE(samples[i].payload == ExpectedOutput(MEDIASUBTYPE_YUY2, kVideoBufferWidth, kVideoBufferHeight,
                                                     in.frames[static_cast<size_t>(kept[i])]));
  }
}

const GraphCase kGraphCases[] = {
    {"TimeOffset_WaveFileIsShiftedAndCutAtZero",
     &CLSID_MivoTimeOffset,
     true,
     {44100, 2, 1,
      [](size_t n) {
        std::vector<int16_t> pcm(n);
        for (size_t i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(std::lround(8000 * std::sin(i * 0.01)) + i % 7);
        return pcm;
      }},
     {},
     nullptr,
     [](IBaseFilter* f) {
       auto control = Control<ITimeOffsetFilter>(f, IID_ITimeOffsetFilter);
       ASSERT_TRUE(control);
       EXPECT_EQ(control->SetTimeOffset(-1000000), S_OK);
     },
     nullptr,
     ExpectShiftedAndCutAtZero,
     nullptr},
    {"BufferFilter_WaveFileArrivesByteForByte",
     &CLSID_MivoBufferFilter,
     true,
     {48000, 2, 2,
      [](size_t n) {
        std::vector<int16_t> pcm(n);
        for (size_t i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(std::lround(9000 * std::sin(i * 0.013)) + i % 11);
        return pcm;
      }},
     {},
     [](IBaseFilter* f) {
       auto control = Control<IBufferFilter>(f, IID_IBufferFilter);
       ASSERT_TRUE(control);
       ASSERT_EQ(control->SetBufferCount(6), S_OK);
     },
     nullptr,
     [](IBaseFilter* f) {
       auto control = Control<IBufferFilter>(f, IID_IBufferFilter);
       ASSERT_TRUE(control);
       LONG free = 0;
       EXPECT_EQ(control->GetFreeBufferCount(&free), S_OK);
       EXPECT_EQ(free, 6) << "nothing left in the queue after end of stream";
     },
     ExpectBytesUnchanged,
     nullptr},
    {"AudioResample_WaveFileComesOutAtTheNewRateWithItsTone",
     &CLSID_MivoAudioResample,
     true,
     {44100, 2, 2,
      [](size_t n) {
        // Right is minus left.
        std::vector<int16_t> pcm(n);
        for (size_t i = 0; i < n / 2; ++i) {
          const auto v = static_cast<int16_t>(std::lround(12000 * std::sin(2 * 3.141592653589793 * kTone * i / 44100)));
          pcm[2 * i] = v;
          pcm[2 * i + 1] = static_cast<int16_t>(-v);
        }
        return pcm;
      }},
     {},
     [](IBaseFilter* f) {
       auto control = Control<IAudioResample>(f, IID_IAudioResample);
       ASSERT_TRUE(control);
       ASSERT_EQ(control->SetOutputFormat(kResampleRate, 2, 16), S_OK);
     },
     [](IBaseFilter* f) {
       auto control = Control<IAudioResample>(f, IID_IAudioResample);
       ASSERT_TRUE(control);
       int inRate = 0, inChannels = 0, inBits = 0;
       EXPECT_EQ(control->GetInputFormat(&inRate, &inChannels, &inBits), S_OK);
       EXPECT_EQ(inRate, 44100);
       EXPECT_EQ(inChannels, 2);
       EXPECT_EQ(inBits, 16);
     },
     nullptr,
     ExpectToneAtTheNewRate,
     nullptr},
    {"VideoFrameEater_AviFramesArePacedTo15AndSeekingReachesTheSplitter",
     &CLSID_MivoVideoFrameEater,
     false,
     {},
     {kEaterWidth, kEaterHeight, kEaterFrames,
      [](int index) {
        std::vector<uint8_t> v(static_cast<size_t>(kEaterWidth * kEaterHeight * 2));
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(index * 37 + i * 3 + i / 97);
        return v;
      }},
     nullptr,
     [](IBaseFilter* f) {
       auto control = Control<IVideoFrameEater>(f, IID_IVideoFrameEater);
       ASSERT_TRUE(control);
       ASSERT_EQ(control->SetFrameRate(15.0), S_OK);
     },
     nullptr,
     ExpectPacedTo15,
     ExpectSeekingReachesTheSplitter},
    {"VideoBufferFilter_AviFramesArrivePacedScaledAndFiltered",
     &CLSID_MivoVideoBufferFilter,
     false,
     {},
     {kVideoBufferWidth, kVideoBufferHeight, kVideoBufferFrames,
      [](int index) { return PatternFrame(kVideoBufferWidth * kVideoBufferHeight * 2, index); }},
     nullptr,
     nullptr,
     nullptr,
     ExpectPacedScaledAndFiltered,
     nullptr},
};

class FilterGraph : public testing::TestWithParam<GraphCase> {};

}  // namespace

TEST_P(FilterGraph, FileThroughThePlatformParserAndTheFilterReachesOurSink) {
  ComInit com;
  const GraphCase& c = GetParam();
  const std::wstring path = TempFilePath(
      (L"mivo_graph_" + std::wstring(c.name, c.name + strlen(c.name)) + (c.wave ? L".wav" : L".avi")).c_str());
  Medium medium;
  ASSERT_TRUE(WriteMedium(c, path, &medium));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> reader, parser;
    ASSERT_EQ(graph.AddFileSource(path, c.wave ? CLSID_MivoTestWaveParser : CLSID_AviSplitter,
                                  reader.ReleaseAndGetAddressOf(), parser.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(*c.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    if (c.beforeConnect) {
      ASSERT_NO_FATAL_FAILURE(c.beforeConnect(filter.Get()));
    }
    auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    ASSERT_EQ(graph.Add(filter.Get(), L"filter"), S_OK);
    ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(parser.Get(), filter.Get()), S_OK);
    ASSERT_EQ(graph.Connect(filter.Get(), sink.Get()), S_OK);
    if (c.afterConnect) {
      ASSERT_NO_FATAL_FAILURE(c.afterConnect(filter.Get()));
    }

    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(kEndOfStreamMs)) << "no end of stream";
    if (c.atEndOfStream) {
      ASSERT_NO_FATAL_FAILURE(c.atEndOfStream(filter.Get()));
    }
    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = graph.control->Stop(); }, kStopMs, "IMediaControl::Stop");
    ASSERT_EQ(stopped, S_OK);

    c.expectSamples(medium, sink->Samples());
    EXPECT_EQ(sink->EndOfStreamCount(), 1);
    if (c.afterStop) {
      ASSERT_NO_FATAL_FAILURE(c.afterStop(filter.Get()));
    }
    graph.Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, FilterGraph, testing::ValuesIn(kGraphCases), CaseName);
