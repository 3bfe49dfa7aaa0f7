// Real media through each filter, as a host builds the graph: files an encoder made (ffmpeg, in
// the set-up step), the platform's own source, parser and decoders put in by intelligent connect,
// the platform's Sample Grabber and Null Renderer after our filter. What the platform alone
// delivers for each stream (checked against ffprobe) is what each filter's output is checked against.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <mivo/iaudioresample.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/mivo_clsids.h>

#include "host_graph.h"
#include "library_filters.h"
#include "media_checks.h"
#include "media_types.h"

using namespace mivo_test;

namespace {

constexpr DWORD kRunBoundMs = 60000;
constexpr REFERENCE_TIME kOffset = 5000000;  // the time offset filter's setting: half a second later
// Containers store times to a millisecond (Matroska) or in their own time base; the platform
// truncates them to 100 ns.
constexpr double kTimeToleranceSeconds = 0.001;

std::string CaseName(const testing::TestParamInfo<MediaStream>& info) { return StreamName(info.param); }

const char* StreamWord(Stream s) { return s == Stream::Video ? "video" : "audio"; }

// What ffprobe says, or why there is nothing to test.
bool Probed(const MediaStream& s, Probe* probe, std::string* why) {
  if (MediaDirectory().empty()) {
    *why = "no media beside the program (build/<arch>/media): the media_files step makes them with ffmpeg";
    return false;
  }
  if (!ReadProbe(s.file, probe)) {
    *why = std::string("no probe for ") + s.file + " (ffmpeg could not make it?)";
    return false;
  }
  return true;
}

// What the platform alone delivers for one stream: its source, parser and decoder into the
// grabber. Run twice per stream and kept for the filters' cases: only the pictures both runs
// agree on can show that a filter left the bytes alone. Audio is kept whole: AAC decoded from
// files that also hold video differs from run to run by up to 0.0012 of full scale, so sound is
// compared within a bound.
struct Platform {
  HRESULT built = E_FAIL;
  std::string failure, inserted;
  CMediaType type;
  HRESULT ran = E_FAIL;
  std::vector<LoggedSample> samples;
  std::vector<bool> repeatable;  // per sample: the second run gave the same bytes
};

const Platform& PlatformDecoding(const MediaStream& s) {
  static std::map<std::string, Platform> cache;
  const std::string key = StreamName(s);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  Platform& p = cache[key];
  std::vector<LoggedSample> again;
  for (int run = 0; run < 2; ++run) {
    HostGraph graph;
    p.built = graph.Build(s, nullptr, nullptr, &p.failure);
    if (FAILED(p.built)) return p;
    if (run == 0) {
      graph.InputType(&p.type);
      p.inserted = graph.Inserted();
    }
    graph.log.HashOnly(VisibleRows(p.type));
    if (run == 0 && s.stream == Stream::Audio) graph.log.KeepPayloads();
    p.ran = graph.RunToCompletion(kRunBoundMs);
    if (FAILED(p.ran)) return p;
    (run == 0 ? p.samples : again) = graph.log.Samples();
  }
  for (size_t i = 0; i < p.samples.size(); ++i)
    p.repeatable.push_back(i < again.size() && again[i].hash == p.samples[i].hash);
  return p;
}

// The platform's delivery of the stream, or a skip when there is none to compare with.
#define REQUIRE_PLATFORM(s, probe, platform)                                                          \
  Probe probe;                                                                                        \
  {                                                                                                   \
    std::string why;                                                                                  \
    if (!Probed(s, &probe, &why)) GTEST_SKIP() << why;                                                \
  }                                                                                                   \
  const Platform& platform = PlatformDecoding(s);                                                     \
  if (FAILED(platform.built))                                                                         \
    GTEST_SKIP() << "the platform cannot open " << s.file << "'s " << StreamWord(s.stream) << ": "    \
                 << platform.failure;                                                                 \
  ASSERT_EQ(platform.ran, S_OK) << "the platform's own decoding did not complete";                    \
  ASSERT_FALSE(platform.samples.empty()) << "the platform delivered nothing"

ComPtr<IBaseFilter> CreateFilter(const CLSID& clsid) {
  ComPtr<IBaseFilter> filter;
  CreateBesideExe(clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
  return filter;
}

// Our filter in the host's graph of the stream, run to completion.
struct FilterRun {
  HostGraph graph;
  HRESULT built = E_FAIL, ran = E_FAIL;
  std::string failure;
  std::vector<LoggedSample> samples;
  CMediaType in, out;
};

void RunFilter(const MediaStream& s, IBaseFilter* filter, FilterRun* run, size_t keepPayloads = 0,
               const AM_MEDIA_TYPE* sinkType = nullptr, Route route = Route::FromSource) {
  run->graph.log.KeepPayloads(keepPayloads);
  run->built = run->graph.Build(s, filter, sinkType, &run->failure, route);
  if (FAILED(run->built)) return;
  run->graph.InputType(&run->in);
  run->graph.OutputType(&run->out);
  run->graph.log.HashOnly(VisibleRows(run->out));
  run->ran = run->graph.RunToCompletion(kRunBoundMs);
  run->samples = run->graph.log.Samples();
}

bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
         a.cbFormat == b.cbFormat && (a.cbFormat == 0 || memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

double Seconds(REFERENCE_TIME t) { return static_cast<double>(t) / 1e7; }

// Two blocks of the platform's audio agree within its run-to-run jitter: 0.01 of full scale,
// more than ten times the largest seen, far less than any change a filter could make to sound.
bool SoundAlike(const LoggedSample& a, const LoggedSample& b, const AM_MEDIA_TYPE& type) {
  if (a.payload.size() != b.payload.size()) return false;
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  const bool isFloat = wfx && wfx->wBitsPerSample == 32;
  const size_t step = isFloat ? 4 : 2;
  for (size_t k = 0; k + step <= a.payload.size(); k += step) {
    double x, y;
    if (isFloat) {
      float fx, fy;
      memcpy(&fx, &a.payload[k], 4);
      memcpy(&fy, &b.payload[k], 4);
      x = fx, y = fy;
    } else {
      int16_t ix, iy;
      memcpy(&ix, &a.payload[k], 2);
      memcpy(&iy, &b.payload[k], 2);
      x = ix / 32768.0, y = iy / 32768.0;
    }
    if (std::fabs(x - y) > 0.01) return false;
  }
  return true;
}

// The delivered samples are the platform's, times shifted by shift, and their bytes unchanged:
// pictures where the platform's own two runs agree on them, sound within its jitter. Returns how
// many samples' bytes were compared.
size_t ExpectPlatformSamples(const std::vector<LoggedSample>& got, const Platform& platform, REFERENCE_TIME shift) {
  const std::vector<LoggedSample>& expected = platform.samples;
  EXPECT_EQ(got.size(), expected.size()) << "samples delivered";
  size_t compared = 0;
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].timeResult, expected[i].timeResult);
    EXPECT_EQ(got[i].start, expected[i].start + shift);
    EXPECT_EQ(got[i].stop, expected[i].stop + shift);
    EXPECT_EQ(got[i].length, expected[i].length);
    if (!expected[i].payload.empty()) {
      EXPECT_TRUE(SoundAlike(got[i], expected[i], platform.type)) << "sound changed";
      ++compared;
    } else if (platform.repeatable[i]) {
      EXPECT_EQ(got[i].hash, expected[i].hash) << "payload changed";
      ++compared;
    }
    if (testing::Test::HasFailure()) break;  // one sample's account is enough
  }
  return compared;
}

// Each case's graph, filter and references are gone by TearDown: nothing of ours may live on.
class MediaCase : public testing::TestWithParam<MediaStream> {
 protected:
  void TearDown() override { EXPECT_EQ(CanUnloadNowBesideExe(), S_OK) << "objects of mivo.ax still live"; }
};
class PlatformDecodes : public MediaCase {};
class TimeOffsetOnMedia : public MediaCase {};
class TimeOffsetIntoYv12 : public MediaCase {};
class BufferFilterOnMedia : public MediaCase {};
class FrameEaterOnMedia : public MediaCase {};
class VideoBufferOnMedia : public MediaCase {};
class AudioResampleOnMedia : public MediaCase {};

}  // namespace

// The reference the filters' cases stand on: the platform's decoding agrees with ffprobe.
TEST_P(PlatformDecodes, AsFfprobeSays) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  const MediaFile& file = FileNamed(s.file);
  const std::vector<LoggedSample>& got = platform.samples;
  fprintf(stderr, "%s: %s inserted; %s; %zu samples from %.4f s\n", StreamName(s).c_str(),
          platform.inserted.c_str(), Describe(platform.type).c_str(), got.size(), Seconds(got[0].start));
  if (s.stream == Stream::Video) {
    const std::vector<double> pictures = probe.Pictures();
    if (file.platformEndsEarly) {
      EXPECT_LE(got.size(), pictures.size());
      EXPECT_GE(got.size(), pictures.size() / 2);
    } else {
      EXPECT_EQ(got.size(), pictures.size()) << "pictures (interlaced: one per field)";
    }
    for (size_t i = 0; i < got.size() && i < pictures.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].timeResult, S_OK);
      EXPECT_NEAR(Seconds(got[i].start - got[0].start), pictures[i], kTimeToleranceSeconds);
      if (HasFailure()) break;
    }
  } else {
    const double seconds = AudioSeconds(got, platform.type);
    fprintf(stderr, "%s: %.4f s of audio, ffprobe %.4f s\n", StreamName(s).c_str(), seconds, probe.AudioSeconds());
    if (file.platformEndsEarly) {
      EXPECT_LE(seconds, probe.AudioSeconds());
      EXPECT_GE(seconds, probe.AudioSeconds() / 3);
    } else {
      EXPECT_NEAR(seconds, probe.AudioSeconds(), 0.05);
    }
  }
}

// Every sample comes out half a second later, bytes and type untouched.
TEST_P(TimeOffsetOnMedia, ShiftsEveryTimeByTheOffset) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  ComPtr<IBaseFilter> filter = CreateFilter(CLSID_MivoTimeOffset);
  ASSERT_TRUE(filter);
  ComPtr<ITimeOffsetFilter> control;
  ASSERT_EQ(filter.As(IID_ITimeOffsetFilter, &control), S_OK);
  ASSERT_EQ(control->SetTimeOffset(kOffset), S_OK);
  FilterRun run;
  RunFilter(s, filter.Get(), &run, s.stream == Stream::Audio ? SIZE_MAX : 0);
  ASSERT_EQ(run.built, S_OK) << run.failure;
  EXPECT_TRUE(SameType(run.in, run.out)) << Describe(run.in) << " in, " << Describe(run.out) << " out";
  ASSERT_EQ(run.ran, S_OK);
  const size_t compared = ExpectPlatformSamples(run.samples, platform, kOffset);
  fprintf(stderr, "%s TimeOffset: %zu samples in, %zu out, bytes of %zu compared\n", StreamName(s).c_str(),
          platform.samples.size(), run.samples.size(), compared);
}

// A pin downstream that takes only YV12, where the platform's decoder offers I420 first: the
// filter's two connections carry the same type, so the bytes are what their label says; the
// colour planes are checked against ffmpeg's pictures of the same frames. The filter connects
// from the parser's pin, as a host that picks the stream does.
TEST_P(TimeOffsetIntoYv12, KeepsOneTypeOnBothPins) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  const std::vector<uint8_t> reference = ReadReference(s.file);
  ComPtr<IBaseFilter> filter = CreateFilter(CLSID_MivoTimeOffset);
  ASSERT_TRUE(filter);
  CMediaType yv12(&MEDIATYPE_Video);
  yv12.SetSubtype(&MEDIASUBTYPE_YV12);
  FilterRun run;
  constexpr size_t kPicturesChecked = 3;
  RunFilter(s, filter.Get(), &run, kPicturesChecked, &yv12, Route::FromParser);
  ASSERT_EQ(run.built, S_OK) << run.failure;
  EXPECT_EQ(run.out.subtype, MEDIASUBTYPE_YV12);
  EXPECT_TRUE(SameType(run.in, run.out)) << Describe(run.in) << " in, " << Describe(run.out) << " out";
  ASSERT_EQ(run.ran, S_OK);
  ASSERT_EQ(run.samples.size(), platform.samples.size());
  PlanarLayout layout;
  ASSERT_TRUE(PlanarLayoutOf(run.out, &layout)) << Describe(run.out);
  constexpr int kW = kReferenceWidth, kH = kReferenceHeight;
  constexpr size_t kLuma = kW * kH, kChroma = kLuma / 4;
  double worst[3] = {99, 99, 99};  // Y, V, U
  for (size_t i = 0; i < kPicturesChecked && i < run.samples.size(); ++i) {
    const std::vector<uint8_t>& picture = run.samples[i].payload;
    ASSERT_GE(picture.size(), layout.secondChroma + layout.chromaStride * (layout.height / 2));
    ASSERT_GE(reference.size(), (i + 1) * kReferenceFrameBytes);
    const uint8_t* ref = reference.data() + i * kReferenceFrameBytes;  // Y, U, V
    const std::vector<uint8_t> planes[3] = {
        ScaledPlane(picture.data(), layout.width, layout.height, layout.lumaStride, kW, kH),
        ScaledPlane(picture.data() + layout.firstChroma, layout.width / 2, layout.height / 2, layout.chromaStride,
                    kW / 2, kH / 2),
        ScaledPlane(picture.data() + layout.secondChroma, layout.width / 2, layout.height / 2, layout.chromaStride,
                    kW / 2, kH / 2)};
    worst[0] = std::min(worst[0], Psnr(planes[0].data(), ref, kLuma));
    worst[1] = std::min(worst[1], Psnr(planes[1].data(), ref + kLuma + kChroma, kChroma));
    worst[2] = std::min(worst[2], Psnr(planes[2].data(), ref + kLuma, kChroma));
  }
  fprintf(stderr, "%s TimeOffset into YV12: %s; PSNR Y %.1f, V %.1f, U %.1f dB\n", StreamName(s).c_str(),
          Describe(run.out).c_str(), worst[0], worst[1], worst[2]);
  // Planes in their right places give 25 dB and more (the same decoder as ffmpeg's gives equal
  // pictures where the two scalers pick the same pixels); swapped colour planes give about 7.
  EXPECT_GE(worst[0], 20.0) << "luma";
  EXPECT_GE(worst[1], 20.0) << "V, the first colour plane of YV12";
  EXPECT_GE(worst[2], 20.0) << "U, the second";
}

// Every sample is delivered once, with its times and bytes.
TEST_P(BufferFilterOnMedia, DeliversEverySampleAsItCame) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  ComPtr<IBaseFilter> filter = CreateFilter(CLSID_MivoBufferFilter);
  ASSERT_TRUE(filter);
  FilterRun run;
  RunFilter(s, filter.Get(), &run, s.stream == Stream::Audio ? SIZE_MAX : 0);
  ASSERT_EQ(run.built, S_OK) << run.failure;
  ASSERT_EQ(run.ran, S_OK);
  const size_t compared = ExpectPlatformSamples(run.samples, platform, 0);
  fprintf(stderr, "%s BufferFilter: %zu samples in, %zu out, bytes of %zu compared\n", StreamName(s).c_str(),
          platform.samples.size(), run.samples.size(), compared);
}

// The default 29.97 fps: exactly what the pacer makes of the delivered times, and over the
// file's span the rate's count of frames.
TEST_P(FrameEaterOnMedia, FollowsItsRateOverTheFile) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  ComPtr<IBaseFilter> filter = CreateFilter(CLSID_MivoVideoFrameEater);
  ASSERT_TRUE(filter);
  FilterRun run;
  RunFilter(s, filter.Get(), &run);
  ASSERT_EQ(run.built, S_OK) << run.failure;
  ASSERT_EQ(run.ran, S_OK);
  constexpr double kRate = 29.97;
  const std::vector<PacedSample> expected = Paced(platform.samples, kRate, true);
  const double seconds = probe.PictureSeconds(platform.samples.size());
  fprintf(stderr, "%s VideoFrameEater: %s; %zu frames in, %zu out over %.3f s\n", StreamName(s).c_str(),
          Describe(run.in).c_str(), platform.samples.size(), run.samples.size(), seconds);
  // The pacer's dead band lets the output lag or lead by up to 1.1 frames, plus the frame in hand.
  EXPECT_NEAR(static_cast<double>(run.samples.size()), seconds * kRate, 2.5);
  ASSERT_EQ(run.samples.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.samples[i].start, expected[i].start);
    EXPECT_EQ(run.samples[i].stop, expected[i].stop);
    if (HasFailure()) break;
  }
}

// 320 × 240 YV12 at 15 fps: the pacer's frames with their input's times, each picture like
// ffmpeg's own nearest-neighbour scaling of the same frame.
TEST_P(VideoBufferOnMedia, ScalesEveryPictureAsTheEncoderDoes) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  const std::vector<uint8_t> reference = ReadReference(s.file);
  ASSERT_GE(reference.size(), platform.samples.size() * kReferenceFrameBytes) << "ffmpeg's pictures";
  ComPtr<IBaseFilter> filter = CreateFilter(CLSID_MivoVideoBufferFilter);
  ASSERT_TRUE(filter);
  FilterRun run;
  RunFilter(s, filter.Get(), &run, SIZE_MAX);
  ASSERT_EQ(run.built, S_OK) << run.failure;
  ASSERT_EQ(run.ran, S_OK);
  const std::vector<PacedSample> expected = Paced(platform.samples, 15.0, false);
  const double seconds = probe.PictureSeconds(platform.samples.size());
  EXPECT_NEAR(static_cast<double>(run.samples.size()), seconds * 15.0, 2.5) << "over " << seconds << " s";
  ASSERT_EQ(run.samples.size(), expected.size());
  double worst = 99, sum = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const LoggedSample& got = run.samples[i];
    EXPECT_EQ(got.start, expected[i].start);
    EXPECT_EQ(got.stop, expected[i].stop);
    ASSERT_EQ(got.payload.size(), kReferenceFrameBytes);
    const double psnr = Psnr(got.payload.data(), reference.data() + expected[i].input * kReferenceFrameBytes,
                             kReferenceWidth * kReferenceHeight);
    worst = std::min(worst, psnr);
    sum += psnr;
  }
  fprintf(stderr, "%s VideoBufferFilter: %s; %zu frames in, %zu out over %.3f s; luma PSNR worst %.1f, mean %.1f dB\n",
          StreamName(s).c_str(), Describe(run.in).c_str(), platform.samples.size(), run.samples.size(), seconds,
          worst, expected.empty() ? 0.0 : sum / expected.size());
  // A right picture gives 23 dB and more against ffmpeg's scaling (the two nearest-neighbour
  // scalers pick neighbouring pixels now and then, and the filter's median smooths luma); a
  // picture read with the wrong row length is sheared and gives 5 to 10.
  EXPECT_GE(worst, 20.0) << "luma PSNR of the worst picture";
}

// 32 kHz mono out of whatever the file holds, 5.1 included: as long as the file's sound, and sound.
TEST_P(AudioResampleOnMedia, ConvertsTheWholeStream) {
  ComInit com;
  const MediaStream& s = GetParam();
  REQUIRE_PLATFORM(s, probe, platform);
  ComPtr<IBaseFilter> filter = CreateFilter(CLSID_MivoAudioResample);
  ASSERT_TRUE(filter);
  FilterRun run;
  RunFilter(s, filter.Get(), &run, SIZE_MAX);
  ASSERT_EQ(run.built, S_OK) << run.failure;
  ASSERT_EQ(run.ran, S_OK);
  const double in = AudioSeconds(platform.samples, platform.type);
  const double out = AudioSeconds(run.samples, run.out);
  const double rms = Rms16(run.samples);
  fprintf(stderr, "%s AudioResample: %s in; %.4f s of the platform's audio, %.4f s out; level %.3f\n",
          StreamName(s).c_str(), Describe(run.in).c_str(), in, out, rms);
  ASSERT_FALSE(run.samples.empty()) << "nothing came out";
  if (probe.channels == 6) {
    // Each channel of the 5.1 files holds its own tone (make_media.sh; ffmpeg's join puts its
    // first mono input, 440 Hz, on the centre): front left, right and centre are in any downmix
    // to mono; the others are logged.
    const struct {
      const char* name;
      double frequency;
    } kChannels[] = {{"front left", 550}, {"front right", 660}, {"centre", 440},
                     {"LFE", 110},        {"back left", 770},   {"back right", 880}};
    std::string levels;
    for (size_t c = 0; c < 6; ++c) {
      const double amplitude = ToneAmplitude16(run.samples, 32000, kChannels[c].frequency);
      char text[48];
      snprintf(text, sizeof text, "%s%s %.3f", c ? ", " : "", kChannels[c].name, amplitude);
      levels += text;
      if (c < 3) {
        EXPECT_GT(amplitude, 0.02) << kChannels[c].name << " is missing from the downmix";
      }
    }
    fprintf(stderr, "%s AudioResample: tone levels %s\n", StreamName(s).c_str(), levels.c_str());
  }
  // The resampler holds back a few samples of each block: within 10 ms of what the platform
  // delivered, and within two codec frames (AAC 1024 samples, MP3 1152) of ffprobe's count, since
  // the two decoders trim the encoder's padding differently. The sources are tones at an eighth
  // of full scale.
  EXPECT_NEAR(out, in, 0.01);
  if (!FileNamed(s.file).platformEndsEarly) {
    EXPECT_NEAR(out, probe.AudioSeconds(), 0.05) << "ffprobe's duration";
  }
  EXPECT_GT(rms, 0.02) << "silence";
  EXPECT_EQ(run.samples.front().start, platform.samples.front().start);
}

// The File Source's pin offers a byte stream to be pulled (MEDIATYPE_Stream, IAsyncReader) and never
// pushes a sample: no filter may connect to it, so a host's intelligent connect puts the parser between.
class NoByteStream : public testing::TestWithParam<LibraryFilter> {};

TEST_P(NoByteStream, DirectConnectionFromTheFileSourceFails) {
  ComInit com;
  const std::wstring path = TempFilePath(L"mivo_media_byte_stream.wav");
  ASSERT_TRUE(WriteWavFile(path, 48000, 2, std::vector<int16_t>(48000 * 2)));
  {
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> reader;
    ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reader.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph.Add(reader.Get(), L"file source"), S_OK);
    ComPtr<IFileSourceFilter> file;
    ASSERT_EQ(reader.As(IID_IFileSourceFilter, &file), S_OK);
    ASSERT_EQ(file->Load(path.c_str(), nullptr), S_OK);
    ComPtr<IBaseFilter> filter = CreateFilter(*GetParam().clsid);
    ASSERT_TRUE(filter);
    ASSERT_EQ(graph.Add(filter.Get(), L"filter"), S_OK);
    ComPtr<IPin> out = FindPin(reader.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = FindPin(filter.Get(), PINDIR_INPUT);
    ASSERT_TRUE(out && in);
    // Each type the pin offers, and the graph's own choice.
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(out->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    while (types->Next(1, &mt, nullptr) == S_OK) {
      const HRESULT hr = graph.graph->ConnectDirect(out.Get(), in.Get(), mt);
      EXPECT_TRUE(FAILED(hr)) << Describe(*mt) << ": 0x" << std::hex << hr;
      DeleteMediaType(mt);
      if (SUCCEEDED(hr)) graph.graph->Disconnect(out.Get()), graph.graph->Disconnect(in.Get());
    }
    const HRESULT hr = graph.graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    EXPECT_TRUE(FAILED(hr)) << "0x" << std::hex << hr;
    ComPtr<IPin> peer;
    EXPECT_EQ(in->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  }
  DeleteFileW(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, NoByteStream, testing::ValuesIn(kLibraryFilters),
                         [](const testing::TestParamInfo<LibraryFilter>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Video, PlatformDecodes, testing::ValuesIn(VideoStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Audio, PlatformDecodes, testing::ValuesIn(AudioStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Video, TimeOffsetOnMedia, testing::ValuesIn(VideoStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Audio, TimeOffsetOnMedia, testing::ValuesIn(AudioStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Video, TimeOffsetIntoYv12, testing::ValuesIn(VideoStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Video, BufferFilterOnMedia, testing::ValuesIn(VideoStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Audio, BufferFilterOnMedia, testing::ValuesIn(AudioStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Video, FrameEaterOnMedia, testing::ValuesIn(VideoStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Video, VideoBufferOnMedia, testing::ValuesIn(VideoStreams()), CaseName);
INSTANTIATE_TEST_SUITE_P(Audio, AudioResampleOnMedia, testing::ValuesIn(AudioStreams()), CaseName);
