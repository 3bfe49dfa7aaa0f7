// Hours of audio through the audio resample filter as a capture tool runs it: our source stamps
// blocks from a device clock that runs fast or slow, each block's start moved by seeded uniform
// jitter (the stop is the next block's start), into a sink that counts frames. Runs as fast as
// the filter goes (no clock) and prints one line of figures:
//   soak in=R/C out=R/C block_ms=B clock_ppm=P jitter_ms=J compensate=0|1 smooth=0|1 media_s=S
//        blocks=N worst_from_stamps_ms=X worst_from_device_ms=X worst_swing_ppm=X rate_swing_ppm=X corrections=N
//        corrections_per_min=X corrected_blocks_pct=X silence_frames=N skipped_frames=N settle_s=S
//        settling_from_stamps_ms=X settling_from_device_ms=X settling_swing_ppm=X settling_rate_swing_ppm=X wall_s=X
// The worst_ figures leave out the first settle_s seconds (the estimate settling), which have the
// settling_ figures; both leave out the first second (the resampler's delay).
//
//   audio_drift_soak [--in R/C] [--out R/C] [--seconds S] [--block-ms B] [--clock-ppm P]
//                    [--jitter-ms J] [--seed N] [--compensate 0|1] [--smooth 0|1] [--settle-s S] [--within-ms X]
// --within-ms fails the run (exit 1) when the audio strays further than X from its stamps.
#include <windows.h>

#include <mivo/iaudioresample.h>
#include <mivo/imivostatistics.h>
#include <mivo/mivo_clsids.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <filter_profiles.h>

#include "drift_meter.h"
#include "media_types.h"
#include "mivo_module.h"
#include "sink_filter.h"
#include "test_rng.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

struct Options {
  int inRate = 48000, inChannels = 2, outRate = 44100, outChannels = 2;
  double seconds = 600, blockMs = 10, clockPpm = 500, jitterMs = 0;
  uint64_t seed = 1;
  int compensate = 1, smooth = 0;
  double withinMs = -1;
  double settleSeconds = 60;  // the estimate's settling, reported apart
};

bool ParseFormat(const char* text, int* rate, int* channels) {
  return std::sscanf(text, "%d/%d", rate, channels) == 2 && *rate > 0 && *channels > 0;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return false;
    ++i;
    if (a == "--in") {
      if (!ParseFormat(v, &o->inRate, &o->inChannels)) return false;
    } else if (a == "--out") {
      if (!ParseFormat(v, &o->outRate, &o->outChannels)) return false;
    } else if (a == "--seconds") {
      o->seconds = std::atof(v);
    } else if (a == "--block-ms") {
      o->blockMs = std::atof(v);
    } else if (a == "--clock-ppm") {
      o->clockPpm = std::atof(v);
    } else if (a == "--jitter-ms") {
      o->jitterMs = std::atof(v);
    } else if (a == "--seed") {
      o->seed = std::strtoull(v, nullptr, 0);
    } else if (a == "--compensate") {
      o->compensate = std::atoi(v);
    } else if (a == "--smooth") {
      o->smooth = std::atoi(v);
    } else if (a == "--settle-s") {
      o->settleSeconds = std::atof(v);
    } else if (a == "--within-ms") {
      o->withinMs = std::atof(v);
    } else {
      return false;
    }
  }
  return o->seconds > 0 && o->blockMs > 0;
}

// Counts the frames that reach it; keeps nothing else.
class FrameCounter : public mivo::SinkConsumer {
 public:
  explicit FrameCounter(int blockAlign, std::atomic<int64_t>* frames) : m_blockAlign(blockAlign), m_frames(frames) {}
  HRESULT Consume(IMediaSample* sample, std::string*) override {
    *m_frames += sample->GetActualDataLength() / m_blockAlign;
    return S_OK;
  }

 private:
  const int m_blockAlign;
  std::atomic<int64_t>* m_frames;
};

const mivo::FilterDescription* ResampleRecord() {
  for (const mivo::FilterDescription* record : kFilterProfiles)
    if (IsEqualCLSID(*record->clsid, CLSID_MivoAudioResample)) return record;
  return nullptr;
}

// Through the record, so a setting added to the filter is reached by its mivograph name.
HRESULT SetSwitch(IUnknown* filter, const char* name, int value) {
  const mivo::FilterDescription* record = ResampleRecord();
  for (int i = 0; record && i < record->settingCount; ++i) {
    if (std::strcmp(record->settings[i].name, name) == 0 && record->settings[i].set) {
      mivo::SettingValue v;
      v.integer = value;
      return record->settings[i].set(filter, v);
    }
  }
  return E_NOINTERFACE;
}

int Run(const Options& o) {
  ComInit com;
  const int64_t blockFrames = std::llround(o.inRate * o.blockMs / 1000.0);
  const int64_t blocks = std::llround(o.seconds * 1000.0 / o.blockMs);
  const int inAlign = 2 * o.inChannels, outAlign = 2 * o.outChannels;
  // A 997 Hz tone: what is in the blocks does not change the figures, only the filter's work.
  std::vector<uint8_t> payload(static_cast<size_t>(blockFrames * inAlign));
  for (int64_t f = 0; f < blockFrames; ++f) {
    const auto s = static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 997 * f / o.inRate)));
    for (int c = 0; c < o.inChannels; ++c) std::memcpy(&payload[static_cast<size_t>(f * inAlign + 2 * c)], &s, 2);
  }

  ComPtr<IBaseFilter> filter;
  if (CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()) != S_OK) {
    std::fprintf(stderr, "soak: no audio resample filter beside the program\n");
    return 2;
  }
  ComPtr<IAudioResample> control;
  filter.As(IID_IAudioResample, &control);
  HRESULT hr = control->SetOutputFormat(o.outRate, o.outChannels, 16);
  if (hr == S_OK) hr = SetSwitch(filter.Get(), "compensate", o.compensate);
  if (hr == S_OK && o.smooth) hr = SetSwitch(filter.Get(), "smooth", o.smooth);
  if (hr != S_OK) {
    std::fprintf(stderr, "soak: the filter refused its settings (0x%08lX)\n", static_cast<unsigned long>(hr));
    return 2;
  }

  std::atomic<int64_t> outFrames{0};
  CMediaType type = PcmType(o.inRate, o.inChannels);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, static_cast<long>(payload.size())));
  auto sink = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(L"Meter", mivo::SinkKind::Probe, std::make_unique<FrameCounter>(outAlign, &outFrames)));
  Graph graph;
  if (graph.Create() != S_OK || graph.AddChain(source.Get(), filter.Get(), L"AudioResample", sink.Get(), &type) != S_OK ||
      graph.control->Run() != S_OK) {
    std::fprintf(stderr, "soak: the graph did not connect and run\n");
    return 2;
  }

  const double deviceFactor = 1.0 + o.clockPpm / 1e6;
  const auto trueStart = [&](int64_t k) { return std::llround(k * blockFrames * 1e7 / (o.inRate * deviceFactor)); };
  const int64_t jitter = std::llround(o.jitterMs * 1e4);
  TestRng rng(o.seed);
  // The stream's first start is the device's: the time line both share.
  const auto stampOf = [&](int64_t k) { return trueStart(k) + (jitter && k > 0 ? rng.Below(2 * jitter + 1) - jitter : 0); };
  DriftMeter meter(static_cast<uint32_t>(o.outRate), std::llround(500.0 / o.blockMs), std::llround(o.settleSeconds * 1e7));

  const DWORD began = GetTickCount();
  SampleSpec spec;
  spec.payload = payload;
  int64_t stamp = stampOf(0);
  for (int64_t k = 0; k < blocks; ++k) {
    const int64_t next = stampOf(k + 1);
    spec.start = stamp;
    spec.stop = next;
    const int64_t before = outFrames.load();
    hr = source->Send(spec);
    if (hr != S_OK) {
      std::fprintf(stderr, "soak: block %lld refused (0x%08lX)\n", static_cast<long long>(k), static_cast<unsigned long>(hr));
      return 1;
    }
    meter.Block(stamp, trueStart(k), outFrames.load() - before);
    stamp = next;
  }
  source->SendEndOfStream();
  const double wall = (GetTickCount() - began) / 1000.0;

  MIVO_STATISTICS stats = {};
  stats.cbSize = sizeof(stats);
  ComPtr<IMivoStatistics> statistics;
  filter.As(IID_IMivoStatistics, &statistics);
  if (!statistics || statistics->GetStatistics(&stats) != S_OK) {
    std::fprintf(stderr, "soak: no statistics\n");
    return 2;
  }
  graph.control->Stop();

  const DriftFigures& f = meter.figures();
  const long long corrections = stats.audioResample.correctionsSpread + stats.audioResample.correctionsAtOnce;
  std::printf(
      "soak in=%d/%d out=%d/%d block_ms=%g clock_ppm=%g jitter_ms=%g compensate=%d smooth=%d media_s=%g blocks=%lld "
      "worst_from_stamps_ms=%.3f worst_from_device_ms=%.3f worst_swing_ppm=%.0f rate_swing_ppm=%.0f step_ppm=%.0f corrections=%lld "
      "corrections_per_min=%.1f corrected_blocks_pct=%.1f silence_frames=%lld skipped_frames=%lld settle_s=%g "
      "settling_from_stamps_ms=%.3f settling_from_device_ms=%.3f settling_swing_ppm=%.0f settling_rate_swing_ppm=%.0f "
      "settling_step_ppm=%.0f wall_s=%.1f\n",
      o.inRate, o.inChannels, o.outRate, o.outChannels, o.blockMs, o.clockPpm, o.jitterMs, o.compensate, o.smooth,
      o.seconds, static_cast<long long>(f.blocks), f.worstFromStampsMs, f.worstFromDeviceMs, f.worstSwingPpm,
      f.RateSwingPpm(), f.worstStepPpm,
      corrections, corrections / (o.seconds / 60.0), 100.0 * corrections / static_cast<double>(f.blocks),
      static_cast<long long>(stats.audioResample.silenceFrames),
      static_cast<long long>(stats.audioResample.skippedInputFrames), o.settleSeconds, meter.settling().worstFromStampsMs,
      meter.settling().worstFromDeviceMs, meter.settling().worstSwingPpm, meter.settling().RateSwingPpm(),
      meter.settling().worstStepPpm, wall);
  const double strayed = std::max(f.worstFromStampsMs, meter.settling().worstFromStampsMs);
  if (o.withinMs >= 0 && strayed > o.withinMs) {
    std::fprintf(stderr, "soak: the audio strayed %.3f ms from its stamps, more than %.3f\n", strayed, o.withinMs);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: audio_drift_soak [--in R/C] [--out R/C] [--seconds S] [--block-ms B] [--clock-ppm P]\n"
                 "                        [--jitter-ms J] [--seed N] [--compensate 0|1] [--smooth 0|1] [--settle-s S]\n"
                 "                        [--within-ms X]\n");
    return 2;
  }
  return Run(o);
}
