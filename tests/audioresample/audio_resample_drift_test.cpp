// The audio resample filter's drift estimate (IAudioResampleDrift) between our source and sink in
// the platform's graph manager: a capture-like stream whose stamps jitter and drift, the output
// counted per half second against the input, today's bytes kept with the estimate off, and the
// statistics' new field at both sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <mivo/iaudioresample.h>
#include <mivo/iaudioresampledrift.h>
#include <mivo/imivostatistics.h>

#include "filter_chain.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_rng.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

// A capture stream: 48 kHz stereo tone in blocks of 10 ms of the device's clock, which runs
// driftPpm fast against the stamps' clock; each start moved by up to +-jitter, the stop the next
// block's start.
struct CaptureStream {
  int rate = 48000;
  int channels = 2;
  int blockFrames = 480;
  double driftPpm = 500;
  double jitterSeconds = 0.010;
  int blocks = 3000;
  uint64_t seed = 28;

  std::vector<SampleSpec> Samples() const {
    UniformJitter jitter(seed, jitterSeconds);
    const double actual = rate * (1.0 + driftPpm * 1e-6);
    std::vector<REFERENCE_TIME> starts(static_cast<size_t>(blocks) + 1);
    for (int k = 0; k <= blocks; ++k) {
      const double t = 1.0 + static_cast<double>(k) * blockFrames / actual + jitter.Next();
      starts[static_cast<size_t>(k)] = std::llround(t * 1e7);
    }
    std::vector<SampleSpec> samples(static_cast<size_t>(blocks));
    for (int k = 0; k < blocks; ++k) {
      SampleSpec& s = samples[static_cast<size_t>(k)];
      std::vector<int16_t> pcm(static_cast<size_t>(blockFrames * channels));
      for (int i = 0; i < blockFrames; ++i) {
        const double n = static_cast<double>(k) * blockFrames + i;
        for (int c = 0; c < channels; ++c) {
          pcm[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(std::lround(8000 * std::sin(n * (0.05 + 0.02 * c))));
        }
      }
      s.payload.assign(reinterpret_cast<const uint8_t*>(pcm.data()),
                       reinterpret_cast<const uint8_t*>(pcm.data()) + pcm.size() * 2);
      s.start = starts[static_cast<size_t>(k)];
      s.stop = std::max(starts[static_cast<size_t>(k) + 1], s.start + 1);
    }
    return samples;
  }
};

struct Settings {
  BOOL compensate = FALSE;
  BOOL smooth = FALSE;
};

class DriftGraph : public FilterChain {
 public:
  explicit DriftGraph(const Settings& settings, int outRate = 44100, int outChannels = 2)
      : FilterChain(PcmType(48000, 2), CLSID_MivoAudioResample, 2, 200000) {
    EXPECT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
    EXPECT_EQ(filter.As(IID_IAudioResampleDrift, &drift), S_OK);
    EXPECT_EQ(filter.As(IID_IMivoStatistics, &statistics), S_OK);
    control->SetOutputFormat(outRate, outChannels, 16);
    control->SetCompensate(settings.compensate);
    if (drift) drift->SetSmoothDrift(settings.smooth);
    Connect(L"resample");
    Run();
  }
  // Every sample of the stream sent; what the sink received.
  std::vector<ReceivedSample> Stream(const CaptureStream& stream) {
    for (const SampleSpec& s : stream.Samples()) EXPECT_EQ(source->Send(s), S_OK);
    std::vector<ReceivedSample> received = sink->Samples();
    EXPECT_EQ(received.size(), static_cast<size_t>(stream.blocks));
    return received;
  }

  ComPtr<IAudioResample> control;
  ComPtr<IAudioResampleDrift> drift;
  ComPtr<IMivoStatistics> statistics;
};

// FNV-1a over every output byte, length and time stamp.
uint64_t Digest(const std::vector<ReceivedSample>& samples) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
  };
  for (const ReceivedSample& s : samples) {
    add(s.payload.data(), s.payload.size());
    add(&s.start, sizeof s.start);
    add(&s.stop, sizeof s.stop);
  }
  return h;
}

// The output's rate over each half second of input (50 blocks of 10 ms): output frames against
// the input frames times the nominal ratio, in ppm, from the first block at or after fromSeconds.
std::vector<double> HalfSecondRates(const std::vector<ReceivedSample>& samples, int outFrameBytes, double ratio,
                                    int blockFrames, double fromSeconds) {
  std::vector<double> rates;
  const size_t perHalfSecond = 50, first = static_cast<size_t>(fromSeconds * 100);
  for (size_t k = first; k + perHalfSecond <= samples.size(); k += perHalfSecond) {
    long long out = 0;
    for (size_t j = k; j < k + perHalfSecond; ++j) out += static_cast<long long>(samples[j].payload.size()) / outFrameBytes;
    rates.push_back((static_cast<double>(out) / (perHalfSecond * blockFrames * ratio) - 1.0) * 1e6);
  }
  return rates;
}

double Spread(const std::vector<double>& v) {
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  return *high - *low;
}

}  // namespace

TEST(AudioResampleDrift, TheInterfaceSitsBesideIAudioResampleOffByDefault) {
  ComInit com;
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IAudioResampleDrift> drift;
  ComPtr<IAudioResample> resample;
  ASSERT_EQ(filter.As(IID_IAudioResampleDrift, &drift), S_OK);
  ASSERT_EQ(filter.As(IID_IAudioResample, &resample), S_OK);
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(drift.As(IID_IUnknown, &a), S_OK);
  ASSERT_EQ(resample.As(IID_IUnknown, &b), S_OK);
  EXPECT_EQ(a.Get(), b.Get()) << "one object";
  BOOL smooth = TRUE;
  EXPECT_EQ(drift->GetSmoothDrift(&smooth), S_OK);
  EXPECT_EQ(smooth, FALSE);
  double ppm = 1;
  EXPECT_EQ(drift->GetRateError(&ppm), S_OK);
  EXPECT_EQ(ppm, 0.0);
  EXPECT_EQ(drift->GetSmoothDrift(nullptr), E_POINTER);
  EXPECT_EQ(drift->GetRateError(nullptr), E_POINTER);
  for (BOOL v : {TRUE, FALSE, BOOL{7}}) {
    EXPECT_EQ(drift->SetSmoothDrift(v), S_OK);
    EXPECT_EQ(drift->GetSmoothDrift(&smooth), S_OK);
    EXPECT_EQ(smooth, v) << "stored as given";
  }
  // Smooth changes nothing of IAudioResample's settings.
  BOOL compensate = TRUE;
  resample->GetCompensate(&compensate);
  EXPECT_EQ(compensate, FALSE);
}

// Today's bytes and times, recorded from the filter before the estimate existed, for the standard
// capture stream: off, the estimate changes nothing; on without Compensate, nothing either.
TEST(AudioResampleDrift, OffTheOutputIsTodaysToTheByte) {
  const struct {
    const char* what;
    Settings settings;
    int outRate, outChannels;
    uint64_t digest;
  } kCases[] = {
      {"defaults to 32 kHz mono", {FALSE, FALSE}, 32000, 1, 13370981646464463245ull},
      {"compensate to 44.1 kHz stereo", {TRUE, FALSE}, 44100, 2, 8458428967289429059ull},
      {"compensate to 32 kHz mono", {TRUE, FALSE}, 32000, 1, 6183668694277976050ull},
      {"smooth without compensate", {FALSE, TRUE}, 32000, 1, 13370981646464463245ull},
  };
  CaptureStream stream;
  stream.blocks = 1000;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    DriftGraph g(c.settings, c.outRate, c.outChannels);
    const uint64_t digest = Digest(g.Stream(stream));
    EXPECT_EQ(digest, c.digest) << std::hex << digest;
  }
}

TEST(AudioResampleDrift, TenMillisecondJitterAndAFastClockGiveASteadyRateWithTheEstimate) {
  CaptureStream stream;
  stream.blocks = 9000;  // 90 s
  const double ratio = 44100.0 / 48000.0;
  DriftGraph smooth({TRUE, TRUE});
  const std::vector<ReceivedSample> on = smooth.Stream(stream);
  DriftGraph plain({TRUE, FALSE});
  const std::vector<ReceivedSample> off = plain.Stream(stream);

  // After the first minute: each half second's output within the drift's correction, +-100 ppm
  // and a frame either way of counting (45 ppm at 22050 frames).
  const double expected = (1.0 / (1.0 + stream.driftPpm * 1e-6) - 1.0) * 1e6;
  const std::vector<double> rates = HalfSecondRates(on, 4, ratio, stream.blockFrames, 60);
  ASSERT_FALSE(rates.empty());
  for (size_t i = 0; i < rates.size(); ++i) EXPECT_NEAR(rates[i], expected, 100 + 1e6 / 22050) << "half second " << i;
  const std::vector<double> today = HalfSecondRates(off, 4, ratio, stream.blockFrames, 60);
  printf("half-second output rate after 60 s: smooth %.0f ppm from %.0f to %.0f; without %.0f ppm from %.0f to %.0f\n",
         Spread(rates), *std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()),
         Spread(today), *std::min_element(today.begin(), today.end()), *std::max_element(today.begin(), today.end()));
  EXPECT_GT(Spread(today), 1000.0) << "without the estimate the correction chases the jitter";

  // Over the whole stream the output holds the device's time line: its frames are the input's at
  // the device's true rate, within 2 ms.
  long long outFrames = 0;
  for (const ReceivedSample& s : on) outFrames += static_cast<long long>(s.payload.size()) / 4;
  const double deviceSeconds = stream.blocks * stream.blockFrames / (48000 * (1.0 + stream.driftPpm * 1e-6));
  EXPECT_NEAR(outFrames / 44100.0, deviceSeconds, 0.002);

  // The estimate as the interface and the statistics report it.
  double ppm = 0;
  ASSERT_EQ(smooth.drift->GetRateError(&ppm), S_OK);
  EXPECT_NEAR(ppm, stream.driftPpm, 60);
  MIVO_STATISTICS s = {};
  s.cbSize = sizeof s;
  ASSERT_EQ(smooth.statistics->GetStatistics(&s), S_OK);
  EXPECT_EQ(s.audioRateErrorPpm, ppm);
  EXPECT_EQ(s.audioResample.correctionsSpread, 0) << "steering is not counted as corrections";
  EXPECT_EQ(s.audioResample.correctionsAtOnce, 0);
  ASSERT_EQ(plain.drift->GetRateError(&ppm), S_OK);
  EXPECT_EQ(ppm, 0.0) << "nothing estimated without smooth";
  s.cbSize = sizeof s;
  ASSERT_EQ(plain.statistics->GetStatistics(&s), S_OK);
  EXPECT_EQ(s.audioRateErrorPpm, 0.0);
  EXPECT_GT(s.audioResample.correctionsSpread, 1000);
}

TEST(AudioResampleDrift, StatisticsAnswerTheFirstReleasesSizeWithItsFieldsOnly) {
  CaptureStream stream;
  stream.blocks = 300;
  DriftGraph g({TRUE, TRUE});
  g.Stream(stream);
  ASSERT_EQ(g.graph.control->Stop(), S_OK);
  MIVO_STATISTICS full = {};
  full.cbSize = sizeof full;
  ASSERT_EQ(g.statistics->GetStatistics(&full), S_OK);
  EXPECT_EQ(full.cbSize, sizeof full);
  EXPECT_NE(full.audioRateErrorPpm, 0.0);
  EXPECT_EQ(full.audioResample.inputFrames, 300 * 480);

  static_assert(MIVO_STATISTICS_SIZE_1 == 336 && sizeof(MIVO_STATISTICS) == 344, "the same on both architectures");
  unsigned char older[sizeof(MIVO_STATISTICS) + 16];
  memset(older, 0xCD, sizeof older);
  const DWORD size1 = MIVO_STATISTICS_SIZE_1;
  memcpy(older, &size1, sizeof size1);
  ASSERT_EQ(g.statistics->GetStatistics(reinterpret_cast<MIVO_STATISTICS*>(older)), S_OK);
  EXPECT_EQ(memcmp(older, &size1, sizeof size1), 0) << "cbSize as the host gave it";
  EXPECT_EQ(memcmp(older + sizeof(DWORD), reinterpret_cast<const unsigned char*>(&full) + sizeof(DWORD),
                   MIVO_STATISTICS_SIZE_1 - sizeof(DWORD)),
            0)
      << "every older field";
  for (size_t i = MIVO_STATISTICS_SIZE_1; i < sizeof older; ++i) ASSERT_EQ(older[i], 0xCD) << "byte " << i << " written";

  for (DWORD size : {DWORD{0}, DWORD{MIVO_STATISTICS_SIZE_1 - 8}, DWORD{MIVO_STATISTICS_SIZE_1 - 1},
                     DWORD{MIVO_STATISTICS_SIZE_1 + 1}, DWORD{MIVO_STATISTICS_SIZE_1 + 4}, DWORD{sizeof(MIVO_STATISTICS) - 1},
                     DWORD{sizeof(MIVO_STATISTICS) + 1}, DWORD{sizeof(MIVO_STATISTICS) + 8}}) {
    memset(older, 0xCD, sizeof older);
    memcpy(older, &size, sizeof size);
    EXPECT_EQ(g.statistics->GetStatistics(reinterpret_cast<MIVO_STATISTICS*>(older)), E_INVALIDARG) << size;
    EXPECT_EQ(older[sizeof(DWORD)], 0xCD) << "nothing written for " << size;
  }
}

TEST(AudioResampleDrift, SwitchedOffMidStreamTheResamplerGoesBackToItsNominalRate) {
  // Exact stamps at the nominal rate after a stream the estimate steered: once smooth is off, the
  // output is the plain compensation's again, which corrects nothing of exact stamps.
  CaptureStream stream;
  stream.blocks = 1000;
  DriftGraph g({TRUE, TRUE});
  g.Stream(stream);
  ASSERT_EQ(g.drift->SetSmoothDrift(FALSE), S_OK);
  const size_t before = g.sink->SampleCount();
  const REFERENCE_TIME last = g.sink->Samples().back().stop;
  // 2 s of exact stamps: one output frame per 48000/44100 input frames, a frame either way.
  long long out = 0;
  const std::vector<SampleSpec> more = stream.Samples();
  for (int k = 0; k < 200; ++k) {
    SampleSpec s = more[static_cast<size_t>(k)];
    s.start = last + k * 100000LL;
    s.stop = s.start + 100000;
    ASSERT_EQ(g.source->Send(s), S_OK);
  }
  const std::vector<ReceivedSample> all = g.sink->Samples();
  ASSERT_EQ(all.size(), before + 200);
  for (size_t k = before + 100; k < all.size(); ++k) out += static_cast<long long>(all[k].payload.size()) / 4;
  EXPECT_NEAR(static_cast<double>(out), 100 * 441.0, 2.0) << "the last second at the nominal ratio";
  double ppm = 1;
  g.drift->GetRateError(&ppm);
  EXPECT_EQ(ppm, 0.0);
}
