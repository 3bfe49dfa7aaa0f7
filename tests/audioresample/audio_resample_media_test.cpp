// 5.1 audio from files through the platform's own source, parser and decoders into the audio
// resample filter and our sink: a 16-bit 5.1 WAVE file we write (a plain WAVEFORMATEX) through
// File Source and WAVE Parser, and ffmpeg's 5.1 WAVE (WAVE_FORMAT_EXTENSIBLE, mask 0x3F) and 5.1
// AAC in Matroska, opened with AddSourceFilter and connected by intelligent connect. What comes
// out must last as long as the file and hold each channel's tone at its downmix coefficient.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <mivo/iaudioresample.h>

#include "bounded_calls.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"

using namespace mivo_test;

namespace {

constexpr DWORD kEndOfStreamMs = 30000, kStopMs = 10000;
constexpr double kPi = 3.141592653589793;
constexpr double kH = 0.70710678;

// The tones of tests/media/make_media.sh's 5.1 files, one a channel. Which channel carries which
// is read from the WAVE file itself (ffmpeg's join puts its first mono input on the centre).
const double kToneHz[6] = {440, 550, 660, 110, 770, 880};
// Each channel's gain (L R C LFE BL BR) into mono, and into the left and right of stereo.
const double kMonoGain[6] = {kH, kH, 1, 0, 0.5, 0.5};
const double kLeftGain[6] = {1, 0, kH, 0, kH, 0};
const double kRightGain[6] = {0, 1, kH, 0, 0, kH};

// Amplitude of each tone (columns) in each input channel (rows).
struct ToneMap {
  double amplitude[6][6] = {};
};

// The amplitude of the tone at hz in one channel of 16-bit frames, over whole frames from..to.
double ToneAmplitude(const std::vector<int16_t>& pcm, int channels, int channel, int rate, double hz, size_t from,
                     size_t to) {
  double re = 0, im = 0;
  for (size_t i = from; i < to; ++i) {
    const double v = pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    const double phase = 2 * kPi * hz * static_cast<double>(i) / rate;
    re += v * std::cos(phase);
    im += v * std::sin(phase);
  }
  return 2 * std::sqrt(re * re + im * im) / static_cast<double>(to - from);
}

// Clear of the start and the end, where the filter's window and a codec's priming sit.
void Window(size_t frames, int rate, size_t* from, size_t* to) {
  *from = static_cast<size_t>(rate) / 10;
  *to = frames > *from ? frames - *from : 0;
}

ToneMap MeasureTones(const std::vector<int16_t>& pcm, int rate) {
  ToneMap map;
  size_t from, to;
  Window(pcm.size() / 6, rate, &from, &to);
  for (int c = 0; c < 6; ++c)
    for (int k = 0; k < 6; ++k) map.amplitude[c][k] = ToneAmplitude(pcm, 6, c, rate, kToneHz[k], from, to);
  return map;
}

// Each tone in one output channel at the sum of its input channels' amplitudes times their gains
// (every tone lies on one channel only, so amplitudes add); tolerance relative to full scale of
// the loudest input tone.
void ExpectTones(const std::vector<int16_t>& pcm, int channels, int channel, int rate, const ToneMap& input,
                 const double* gains, double tolerance) {
  const size_t frames = pcm.size() / static_cast<size_t>(channels);
  ASSERT_GT(frames, static_cast<size_t>(rate)) << "less than a second came out";
  size_t from, to;
  Window(frames, rate, &from, &to);
  double loudest = 0;
  for (const auto& row : input.amplitude)
    for (double a : row) loudest = std::max(loudest, a);
  ASSERT_GT(loudest, 500) << "the input is all but silent";
  for (int k = 0; k < 6; ++k) {
    double expected = 0;
    for (int c = 0; c < 6; ++c) expected += gains[c] * input.amplitude[c][k];
    const double amplitude = ToneAmplitude(pcm, channels, channel, rate, kToneHz[k], from, to);
    EXPECT_NEAR(amplitude / loudest, expected / loudest, tolerance)
        << kToneHz[k] << " Hz in output channel " << channel;
  }
}

// The 16-bit PCM of a WAVE file, whatever its format chunk; false if it has none.
bool ReadWavePcm(const std::wstring& path, std::vector<int16_t>* pcm) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  char riff[12];
  if (!in.read(riff, 12)) return false;
  char id[4];
  uint32_t size = 0;
  while (in.read(id, 4) && in.read(reinterpret_cast<char*>(&size), 4)) {
    if (std::string(id, 4) == "data") {
      pcm->resize(size / 2);
      return static_cast<bool>(in.read(reinterpret_cast<char*>(pcm->data()), static_cast<std::streamsize>(size)));
    }
    in.seekg(size + (size & 1), std::ios::cur);
  }
  return false;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// tests/media's files, made by the build's fixture in MIVO_MEDIA_DIR (a Unix path, Z: under
// Wine); empty when they were not made.
std::wstring MediaFile(const char* name) {
  const char* dir = std::getenv("MIVO_MEDIA_DIR");
  if (!dir || !*dir) return {};
  std::wstring path = L"Z:" + Widen(dir) + L"/" + Widen(name);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

// ffprobe's duration of the file, written beside it by the fixture; 0 when missing.
double ProbedSeconds(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()) + ".duration");
  double seconds = 0;
  return in >> seconds ? seconds : 0;
}

struct Output {
  int rate, channels;
};

struct Result {
  std::vector<int16_t> pcm;
  REFERENCE_TIME firstStart = 0, lastStop = 0;
  int inputChannels = 0;
};

// source: the graph holds the file's source (and, with a parser, that parser, connected); our
// filter goes after it by intelligent connect, then our sink; the graph runs to end of stream.
void RunFile(const std::wstring& path, bool ownParser, const Output& out, Result* result) {
  Graph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  ComPtr<IBaseFilter> reader, parser;
  if (ownParser) {
    ASSERT_EQ(graph.AddFileSource(path, CLSID_MivoTestWaveParser, reader.ReleaseAndGetAddressOf(),
                                  parser.ReleaseAndGetAddressOf()),
              S_OK);
  } else {
    ASSERT_EQ(graph.graph->AddSourceFilter(path.c_str(), L"source", reader.ReleaseAndGetAddressOf()), S_OK);
  }
  IBaseFilter* upstream = ownParser ? parser.Get() : reader.Get();
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IAudioResample> control;
  ASSERT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
  ASSERT_EQ(control->SetOutputFormat(out.rate, out.channels, 16), S_OK);
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  ASSERT_EQ(graph.Add(filter.Get(), L"resample"), S_OK);
  ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
  {
    ComPtr<IPin> from = FindPin(upstream, PINDIR_OUTPUT);
    ComPtr<IPin> to = FindPin(filter.Get(), PINDIR_INPUT);
    ASSERT_TRUE(from && to);
    ASSERT_EQ(graph.graph->Connect(from.Get(), to.Get()), S_OK) << "intelligent connect into the filter";
  }
  ASSERT_EQ(graph.Connect(filter.Get(), sink.Get()), S_OK);
  int rate = 0, bits = 0;
  control->GetInputFormat(&rate, &result->inputChannels, &bits);

  ASSERT_EQ(graph.control->Run(), S_OK);
  ASSERT_TRUE(sink->WaitForEndOfStream(kEndOfStreamMs)) << "no end of stream";
  HRESULT stopped = E_PENDING;
  CallBounded([&] { stopped = graph.control->Stop(); }, kStopMs, "IMediaControl::Stop");
  ASSERT_EQ(stopped, S_OK);

  const std::vector<ReceivedSample> samples = sink->Samples();
  ASSERT_FALSE(samples.empty()) << "no audio came out";
  for (const ReceivedSample& s : samples) {
    if (s.hasType) {
      const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(s.type.pbFormat);
      ASSERT_EQ(wfx->nChannels, out.channels);
      ASSERT_EQ(wfx->nSamplesPerSec, static_cast<DWORD>(out.rate));
    }
    const auto* p = reinterpret_cast<const int16_t*>(s.payload.data());
    result->pcm.insert(result->pcm.end(), p, p + s.payload.size() / 2);
  }
  result->firstStart = samples.front().start;
  result->lastStop = samples.back().stop;
  control.Reset();
  graph.Release();
}

void ExpectDownmix(const Result& r, const Output& out, double seconds, const ToneMap& input, double durationTolerance,
                   double gainTolerance) {
  EXPECT_EQ(r.inputChannels, 6) << "the filter reports the real input";
  const double outSeconds = static_cast<double>(r.pcm.size() / static_cast<size_t>(out.channels)) / out.rate;
  EXPECT_NEAR(outSeconds, seconds, durationTolerance) << "the audio lasts as long as the file";
  EXPECT_NEAR(static_cast<double>(r.lastStop - r.firstStart) / 1e7, seconds, durationTolerance)
      << "and its time stamps say so";
  if (out.channels == 1) {
    ExpectTones(r.pcm, 1, 0, out.rate, input, kMonoGain, gainTolerance);
  } else {
    ExpectTones(r.pcm, out.channels, 0, out.rate, input, kLeftGain, gainTolerance);
    ExpectTones(r.pcm, out.channels, 1, out.rate, input, kRightGain, gainTolerance);
  }
}

const Output kOutputs[] = {{32000, 1}, {44100, 2}};

}  // namespace

TEST(AudioResampleMedia, OurSixChannelWaveThroughTheWaveParser) {
  ComInit com;
  const int rate = 48000, seconds = 2;
  std::vector<int16_t> pcm(static_cast<size_t>(rate * seconds * 6));
  for (size_t i = 0; i < pcm.size() / 6; ++i)
    for (int c = 0; c < 6; ++c)
      pcm[i * 6 + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(6000 * std::sin(2 * kPi * kToneHz[c] * static_cast<double>(i) / rate)));
  const std::wstring path = TempFilePath(L"mivo_resample_51.wav");
  ASSERT_TRUE(WriteWavFile(path, rate, 6, pcm));
  const ToneMap input = MeasureTones(pcm, rate);
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(testing::Message() << out.rate << " Hz, " << out.channels << " channels");
    Result r;
    ASSERT_NO_FATAL_FAILURE(RunFile(path, true, out, &r));
    ExpectDownmix(r, out, seconds, input, 0.002, 0.002);
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(AudioResampleMedia, FfmpegsFiveOneFilesThroughThePlatformsSourceAndDecoders) {
  ComInit com;
  const struct {
    const char* name;
    double durationTolerance, gainTolerance;  // AAC: a codec's priming and its coding noise
  } files[] = {{"tone51_48000.wav", 0.002, 0.002}, {"tone51_48000.mkv", 0.01, 0.005}};
  // Both files come from the same tones: the WAVE file's PCM tells which channel has which.
  ToneMap input;
  {
    const std::wstring wave = MediaFile(files[0].name);
    std::vector<int16_t> pcm;
    if (wave.empty() || !ReadWavePcm(wave, &pcm)) {
      GTEST_SKIP() << "no media files: ffmpeg is missing (tests/media/make_media.sh made none)";
    }
    input = MeasureTones(pcm, 48000);
  }
  int ran = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::wstring path = MediaFile(f.name);
    const double seconds = path.empty() ? 0 : ProbedSeconds(path);
    if (seconds <= 0) continue;
    ++ran;
    for (const Output& out : kOutputs) {
      SCOPED_TRACE(testing::Message() << out.rate << " Hz, " << out.channels << " channels");
      Result r;
      ASSERT_NO_FATAL_FAILURE(RunFile(path, false, out, &r));
      ExpectDownmix(r, out, seconds, input, f.durationTolerance, f.gainTolerance);
    }
  }
  if (ran == 0) GTEST_SKIP() << "no media files: ffmpeg is missing (tests/media/make_media.sh made none)";
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
