// The audio resample filter between our source and sink in the platform's graph manager. Expected
// audio comes from the channel layer itself: the filter must add nothing but time stamps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <mivo/iaudioresample.h>

#include <mivo/imivostatistics.h>

#include "channel_resampler.h"
#include "downmix.h"
#include "filter_chain.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

// A sine per channel plus a ramp of 13/7 per frame, so blocks cut at different offsets differ even
// where the sines repeat. Once the ramp leaves the 16-bit range the cast wraps it, which makes a
// sawtooth with sharp edges. Passing the number of frames already sent as `offset` continues the
// signal: Tone(4410, 2, 4410) starts where Tone(4410, 2) ends.
std::vector<int16_t> Tone(size_t frames, int channels, size_t offset = 0) {
  std::vector<int16_t> v(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i + offset);
      v[i * channels + c] = static_cast<int16_t>(std::lround(9000 * std::sin(t * (0.031 + 0.017 * c)) + (t * 13) / 7));
    }
  }
  return v;
}

// The samples' bytes as they lie in memory, channels interleaved, two bytes each; this is the form
// a sink payload has, so the two can be compared directly.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
  return std::vector<uint8_t>(p, p + samples.size() * 2);
}

// The bare channel layer, fed the blocks the filter is expected to feed it.
struct Reference {
  // Owned: opened in the constructor and closed in the destructor, so a Reference must not be
  // copied. A test that has to start over makes a new one, as the mid-stream format test does
  // through a unique_ptr.
  ChannelResampler* r;
  Reference(int outChannels, int inChannels, int outRate, int inRate)
      : r(channel_resampler_init(outChannels, inChannels, outRate, inRate)) {}
  ~Reference() { channel_resampler_close(r); }
  // The resampler carries its state from call to call, so the tests give one Reference the same
  // blocks in the same order as the filter gets them. Skipping a call, or making an extra one,
  // shifts everything compared afterwards.
  std::vector<uint8_t> Run(const std::vector<int16_t>& input) {
    const int frames = static_cast<int>(input.size() / static_cast<size_t>(r->in_channels));
    // Room for the nominal output and 16 frames more, since a call may give a few frames more or
    // fewer than frames x ratio; 4410 frames from 44.1 to 32 kHz get 3200 + 16. The count returned
    // then trims the vector.
    std::vector<int16_t> out((static_cast<size_t>(frames * r->ratio) + 16) * static_cast<size_t>(r->out_channels));
    const int produced = channel_resampler_run(r, out.data(), input.data(), frames);
    out.resize(static_cast<size_t>(produced) * static_cast<size_t>(r->out_channels));
    return Bytes(out);
  }
  // Goes to the resampler core beneath the channel layer and acts on what is converted afterwards.
  // Call it before Run for the block whose drift it answers, or the bytes differ from that block
  // on.
  void Compensate(int delta, int distance) { polyphase_compensate(r->core, delta, distance); }
};

// The graph is connected here but not started, so each test calls Run itself before it sends.
// `configure` is for settings that have to be in place before the pins agree on a type; settings
// meant to change during streaming are made through `control` later.
class ResampleGraph : public FilterChain {
 public:
  explicit ResampleGraph(const CMediaType& mt, const std::function<void(IAudioResample*)>& configure = nullptr,
                         long sourceBufferSize = 200000, std::function<bool(const CMediaType&)> sinkAccepts = nullptr)
      : FilterChain(mt, CLSID_MivoAudioResample, 2, sourceBufferSize) {
    // Set before Connect, because the sink's answer takes part in choosing the output type and is
    // asked again when the filter proposes a new type while running.
    sink->acceptType = std::move(sinkAccepts);
    EXPECT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
    // Has to come before Connect: the first output type the filter offers is built from these
    // settings.
    if (configure) configure(control.Get());
    Connect(L"resample");
  }
  // Sends one block; the sample the sink received for it, or an empty record if none came.
  ReceivedSample Send(const std::vector<int16_t>& frames, REFERENCE_TIME start, REFERENCE_TIME stop,
                      bool discontinuity = false, bool hasTime = true, const AM_MEDIA_TYPE* attached = nullptr) {
    // The sink is read directly after Send returns, with no waiting, so the tests count on the
    // sample reaching it within that call. Comparing with the earlier count shows both a missing
    // and a surplus sample.
    const size_t before = sink->SampleCount();
    SampleSpec spec;
    // Only the pointer is handed over, so the media type must outlive this call; null sends the
    // block without a type.
    spec.attachedType = attached;
    spec.payload = Bytes(frames);
    spec.start = start;
    spec.stop = stop;
    spec.hasTime = hasTime;
    spec.discontinuity = discontinuity;
    EXPECT_EQ(source->Send(spec), S_OK);
    auto samples = sink->Samples();
    EXPECT_EQ(samples.size(), before + 1);
    // The empty record lets the test go on after a failed count without calling back() on an empty
    // list; its comparisons then fail on their own.
    return samples.size() == before + 1 ? samples.back() : ReceivedSample{};
  }

  ComPtr<IAudioResample> control;
};

// In the 100 ns units of REFERENCE_TIME. It multiplies before dividing, so only the last unit is
// cut off: 1764 frames at 44100 Hz give exactly 400000, while 4800 frames at 44100 Hz give 1088435
// for 1088435.37.
REFERENCE_TIME Duration(size_t frames, int rate) { return static_cast<REFERENCE_TIME>(frames) * 10000000 / rate; }

// The assertions at the top guard the cast below: without them a missing or short format block
// would be read as a WAVEFORMATEX. A failed one leaves this function only, and the calling test
// carries on.
void ExpectFormat(const AM_MEDIA_TYPE* mt, int rate, int channels) {
  ASSERT_EQ(mt->majortype, MEDIATYPE_Audio);
  ASSERT_EQ(mt->subtype, MEDIASUBTYPE_PCM);
  ASSERT_EQ(mt->formattype, FORMAT_WaveFormatEx);
  ASSERT_GE(mt->cbFormat, sizeof(WAVEFORMATEX));
  EXPECT_TRUE(mt->bFixedSizeSamples);
  EXPECT_EQ(mt->lSampleSize, 1u);
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
  EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wfx->nSamplesPerSec, static_cast<DWORD>(rate));
  EXPECT_EQ(wfx->nChannels, channels);
  EXPECT_EQ(wfx->wBitsPerSample, 16);
  EXPECT_EQ(wfx->nBlockAlign, channels * 2);
  EXPECT_EQ(wfx->nAvgBytesPerSec, static_cast<DWORD>(rate * channels * 2));
  EXPECT_EQ(wfx->cbSize, 0);
}

}  // namespace

TEST(AudioResample, OffersTheConfiguredFormatThenTenFixedOnes) {
  ComInit com;
  // 32000 is the default and is left unset, so the first offer must be 32 kHz mono. 11025 is set
  // with two channels and is not among the ten fixed formats, which shows that the first offer
  // follows the settings.
  for (int configuredRate : {32000, 11025}) {
    SCOPED_TRACE(configuredRate);
    auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(PcmType(44100, 2)));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IAudioResample> control;
    ASSERT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
    if (configuredRate != 32000) control->SetOutputFormat(configuredRate, 2, 16);
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    graph.Add(source.Get(), L"source");
    graph.Add(filter.Get(), L"resample");
    ComPtr<IPin> output = FindPin(filter.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(output);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(output->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    EXPECT_NE(types->Next(1, &mt, nullptr), S_OK) << "no output type before the input is connected";

    CMediaType in = PcmType(44100, 2);
    ASSERT_EQ(graph.Connect(source.Get(), filter.Get(), &in), S_OK);
    ASSERT_EQ(output->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
    // The configured format comes first and is not removed from the fixed ones: with the defaults
    // 32 kHz mono appears twice, first and again in its place among the ten, so the count is
    // eleven either way.
    const int expected[][2] = {{configuredRate, configuredRate == 32000 ? 1 : 2},
                               {16000, 1},
                               {16000, 2},
                               {22050, 1},
                               {22050, 2},
                               {32000, 1},
                               {32000, 2},
                               {44100, 1},
                               {44100, 2},
                               {48000, 1},
                               {48000, 2}};
    for (const auto& e : expected) {
      ULONG fetched = 0;
      ASSERT_EQ(types->Next(1, &mt, &fetched), S_OK);
      ExpectFormat(mt, e[0], e[1]);
      DeleteMediaType(mt);
    }
    EXPECT_EQ(types->Next(1, &mt, nullptr), S_FALSE) << "eleven types, no more";
    // The enumerator and the pin are let go before the graph, and the other objects at the end of
    // the loop's body. A reference still held would make the unload check after the loop fail.
    types.Reset();
    output.Reset();
    graph.Release();
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(AudioResample, RefusesAnythingButSixteenBitPcmAndKeepsTheHeaderOfARefusedWidth) {
  ComInit com;
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IAudioResample> control;
  ASSERT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
  ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT);
  ASSERT_TRUE(input);

  // Starting from -1 tells a getter that writes zeros, as it must before any type was proposed,
  // from one that writes nothing.
  int rate = -1, channels = -1, bits = -1;
  EXPECT_EQ(control->GetInputFormat(&rate, &channels, &bits), S_OK);
  EXPECT_EQ(rate, 0);
  EXPECT_EQ(channels, 0);
  EXPECT_EQ(bits, 0);

  // The accepted type is asked about first and the refused one second, with different rates.
  // Reading 22050 Hz and 8 bits afterwards therefore proves that the refused proposal was kept,
  // not the accepted one.
  const CMediaType stereo16 = PcmType(44100, 2), stereo8 = PcmType(22050, 2, 8);
  EXPECT_EQ(input->QueryAccept(&stereo16), S_OK);
  EXPECT_NE(input->QueryAccept(&stereo8), S_OK);
  EXPECT_EQ(control->GetInputFormat(&rate, &channels, &bits), S_OK);
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(bits, 8);

  struct Refused {
    const char* name;
    std::function<void(CMediaType&)> spoil;
  };
  // Each entry spoils one thing in a fresh 48 kHz stereo type that would otherwise be accepted, so
  // a refusal has a single cause. The 14-byte block stops exactly where wBitsPerSample begins in a
  // WAVEFORMATEX.
  const Refused refused[] = {
      {"video major type", [](CMediaType& mt) { mt.SetType(&MEDIATYPE_Video); }},
      {"IEEE float subtype", [](CMediaType& mt) { mt.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT); }},
      {"no WAVEFORMATEX", [](CMediaType& mt) { mt.SetFormatType(&FORMAT_None); }},
      {"no format block", [](CMediaType& mt) { mt.ResetFormatBuffer(); }},
      {"a block ending before the bit width", [](CMediaType& mt) { mt.ReallocFormatBuffer(14); }},
      {"24 bits", [](CMediaType& mt) { reinterpret_cast<WAVEFORMATEX*>(mt.Format())->wBitsPerSample = 24; }},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    CMediaType mt = PcmType(48000, 2);
    r.spoil(mt);
    EXPECT_NE(input->QueryAccept(&mt), S_OK);
  }
  input.Reset();
  control.Reset();
  filter.Reset();
}

TEST(AudioResample, UnusableFormatsConnectAndThenEverySampleIsDropped) {
  struct Unusable {
    const char* name;
    std::function<void(WAVEFORMATEX*)> spoil;
  };
  // These types still say 16-bit PCM, which is enough to connect; the fields spoiled here matter
  // when samples arrive. For two 16-bit channels the alignment should be 4, so 3 cannot divide the
  // data into whole frames.
  const Unusable cases[] = {
      {"block alignment 0", [](WAVEFORMATEX* w) { w->nBlockAlign = 0; }},
      {"rate 0", [](WAVEFORMATEX* w) { w->nSamplesPerSec = 0; }},
      {"byte rate 0", [](WAVEFORMATEX* w) { w->nAvgBytesPerSec = 0; }},
      {"block alignment not two bytes a channel", [](WAVEFORMATEX* w) { w->nBlockAlign = 3; }},
  };
  for (const Unusable& c : cases) {
    SCOPED_TRACE(c.name);
    CMediaType mt = PcmType(48000, 2);
    c.spoil(reinterpret_cast<WAVEFORMATEX*>(mt.Format()));
    ResampleGraph g(mt);
    g.Run();
    // Sent through the source directly, because ResampleGraph::Send expects one sample out for
    // each one in. Here Send must still answer S_OK, so that upstream keeps streaming, while
    // nothing reaches the sink.
    for (int i = 0; i < 3; ++i) {
      SampleSpec spec;
      spec.payload = Bytes(Tone(960, 2));
      spec.start = i * 200000;
      spec.stop = spec.start + 200000;
      EXPECT_EQ(g.source->Send(spec), S_OK);
    }
    EXPECT_EQ(g.sink->SampleCount(), 0u);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(AudioResample, DefaultOutputIsThirtyTwoKilohertzMonoFromTheLeftChannelWithTheInputsTimes) {
  ResampleGraph g(PcmType(44100, 2));
  g.Run();
  // Output arguments come before input ones: one channel from two, 32000 Hz from 44100. One
  // Reference serves all four blocks, so the joins between blocks are checked too.
  Reference ref(1, 2, 32000, 44100);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const auto block = Tone(4410, 2, static_cast<size_t>(k) * 4410);
    ReceivedSample r = g.Send(block, k * 1000000, (k + 1) * 1000000);
    EXPECT_EQ(r.payload, ref.Run(block));
    // 4410 frames are 0.1 s, which is 3200 mono frames or 6400 bytes at 32 kHz. The 40 bytes
    // either way allow 20 frames for the resampler's delay and for rounding.
    EXPECT_NEAR(r.actualLength, 6400, 40);
    EXPECT_EQ(r.timeResult, S_OK);
    EXPECT_EQ(r.start, k * 1000000);
    EXPECT_EQ(r.stop, (k + 1) * 1000000);
    EXPECT_TRUE(r.syncPoint);
    EXPECT_GE(r.bufferSize, 192000);
  }
}

TEST(AudioResample, ADiscontinuityRestartsTheResamplerAndTheTimeLineAndZeroesTheFirstTimes) {
  const int rate = 48000;
  // Compensation is what brings the time line into play: with it on, the first sample after a
  // start or a discontinuity goes out with both times zero, whereas the test above gets its first
  // stop time unchanged.
  ResampleGraph g(PcmType(rate, 1), [](IAudioResample* c) { c->SetCompensate(TRUE); });
  g.Run();
  Reference first(1, 1, 32000, rate);
  const auto a = Tone(4800, 1), b = Tone(4800, 1, 4800);
  ReceivedSample r = g.Send(a, 0, 1000000);
  EXPECT_EQ(r.payload, first.Run(a));
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.stop, 0);
  r = g.Send(b, 1000000, 2000000);
  EXPECT_EQ(r.payload, first.Run(b));
  EXPECT_EQ(r.start, 1000000);

  // Ten seconds later: without the restart this would be a drift of ten seconds.
  Reference second(1, 1, 32000, rate);
  // The offsets are 4800 apart, so `d` continues `c`; neither continues the audio before the
  // break.
  const auto c = Tone(4800, 1, 99999), d = Tone(4800, 1, 104799);
  r = g.Send(c, 100000000, 101000000, true);
  EXPECT_EQ(r.payload, second.Run(c));
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.stop, 0);
  EXPECT_TRUE(r.discontinuity);
  // The zeroed times and the discontinuity flag belong to the restarting sample alone; the next
  // one carries its input times again.
  r = g.Send(d, 101000000, 102000000);
  EXPECT_EQ(r.payload, second.Run(d));
  EXPECT_EQ(r.start, 101000000);
  EXPECT_EQ(r.stop, 102000000);
  EXPECT_FALSE(r.discontinuity);
}

namespace {

struct DriftCase {
  const char* name;
  // In input frames. Positive means the block starts later than the audio produced so far reaches,
  // negative that it overlaps it; the sign decides between silence and skipping for large drifts.
  int driftFrames;  // measured at the second block
  enum { Nothing, Spread, Silence, Skip } expect;
};

// The cases stand on both sides of the limits at 48 kHz: up to 50 frames are ignored, 51 to 24000
// (half the rate) are spread, and more is corrected at once. 28800 frames are 0.6 s.
const DriftCase kDriftCases[] = {
    {"+28800 is put in front as silence", 28800, DriftCase::Silence},
    {"+96 is spread over 24000 outputs", 96, DriftCase::Spread},
    {"exactly half the rate is still spread", 24000, DriftCase::Spread},
    {"+51 is spread", 51, DriftCase::Spread},
    {"+50 is ignored", 50, DriftCase::Nothing},
    {"-50 is ignored", -50, DriftCase::Nothing},
    {"-96 is spread", -96, DriftCase::Spread},
    {"-28800 skips the overlapping input", -28800, DriftCase::Skip},
};

}  // namespace

TEST(AudioResample, DriftAtFortyEightKilohertzIsIgnoredSpreadFilledOrSkipped) {
  const int rate = 48000;
  for (const DriftCase& c : kDriftCases) {
    SCOPED_TRACE(c.name);
    ResampleGraph g(PcmType(rate, 1), [](IAudioResample* r) { r->SetCompensate(TRUE); });
    g.Run();
    Reference ref(1, 1, 32000, rate);
    // One-second blocks, so that even the largest skip of 28800 frames leaves 19200 of block `b`
    // to convert.
    const auto a = Tone(48000, 1), b = Tone(48000, 1, 48000), next = Tone(4800, 1, 96000);
    ReceivedSample r = g.Send(a, 10000000, 20000000);
    const std::vector<uint8_t> outA = ref.Run(a);
    ASSERT_EQ(r.payload, outA);
    // A start that makes trunc(48000 x drift) exactly driftFrames: half a frame beyond it.
    const double produced = static_cast<double>(outA.size()) / 64000.0;
    // The half frame keeps the truncation on the wanted number although the start is rounded to
    // 100 ns, which is about 0.005 frames here: 96.5 gives 96 and -96.5 gives -96. A whole number
    // could fall to 95.
    const double drift = (c.driftFrames + (c.driftFrames < 0 ? -0.5 : 0.5)) / rate;
    // Drift is measured from the end of the audio produced so far, not from the first block's stop
    // time. That end is the first start plus the seconds the sink received, at 64000 bytes a
    // second for 32 kHz mono, so the resampler's delay is included.
    const REFERENCE_TIME startB = 10000000 + std::llround((produced + drift) * 1e7);
    r = g.Send(b, startB, startB + 10000000);

    // Large corrections change the input: 28800 zero frames go in front, making 76800 to convert,
    // or the first 28800 are dropped, leaving 19200. A spread drift leaves the input whole and
    // changes the resampler's step instead, so it goes through Compensate before Run.
    std::vector<int16_t> fed = b;
    if (c.expect == DriftCase::Silence) fed.insert(fed.begin(), static_cast<size_t>(c.driftFrames), 0);
    if (c.expect == DriftCase::Skip) fed.erase(fed.begin(), fed.begin() + (-c.driftFrames));
    if (c.expect == DriftCase::Spread) ref.Compensate(c.driftFrames, rate / 2);
    const std::vector<uint8_t> outB = ref.Run(fed);
    EXPECT_EQ(r.payload, outB);
    EXPECT_EQ(r.start, startB);
    // An ignored drift stays ignored on the next block: nothing was corrected behind our back.
    if (c.expect == DriftCase::Nothing) {
      const REFERENCE_TIME startNext = startB + 10000000;
      r = g.Send(next, startNext, startNext + 1000000);
      EXPECT_EQ(r.payload, ref.Run(next));
    }
  }
}

namespace {

// 48 kHz stereo in 40 ms blocks on a time line 0.5 % fast gains 9.6 frames of drift a block: from
// block 5 (56 frames) on every block measures more than 50 and is spread over 24000 outputs, which
// takes back drift x 1920 / 24000 a block, so the drift settles at 9.6 x 24000 / 1920 = 120.
// The drift in frames each block measures, and spreads: 0 for none.
const int kFastTimeLineSpreads[750] = {
    0,   0,   0,   0,   0,   56,  61,  66,  70,  74,  78,  81,  84,  87,  89,  92,  94,  96,  98,  100, 101, 103, 104,
    106, 107, 108, 109, 110, 110, 111, 111, 112, 113, 114, 114, 115, 114, 115, 115, 116, 116, 117, 116, 117, 117, 117,
    118, 118, 117, 118, 118, 118, 118, 119, 118, 118, 118, 119, 119, 119, 118, 119, 119, 119, 119, 118, 119, 119, 119,
    119, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120,
    120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120,
    120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120,
    119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119,
    119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119,
    119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119,
    119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119,
    120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120,
    120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120,
    120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120,
    119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119,
    119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 120, 119,
    119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119,
    119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119,
    120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120,
    120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120,
    120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120,
    119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119,
    119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119,
    119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119,
    119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119,
    120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119,
    120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120,
    120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120,
    119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 120,
    119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119,
    119, 119, 120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119,
    119, 120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119,
    120, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119, 120, 120, 119, 119, 119, 120, 120, 119, 119, 119, 119,
    120, 120, 119, 119, 119, 120, 120, 120, 119, 119, 119, 120, 120, 119};

struct Silence {
  int block;
  int frames;  // of input frames put in front of that block
};

struct LongRunCase {
  const char* name;
  int inRate, inChannels, outRate, outChannels;
  size_t blockFrames;
  int blocks;
  // Gets the block's index and its start on an even time line and returns the start to stamp. The
  // stop is that start plus the nominal duration, so a stretched or jumping line shows up in the
  // starts.
  std::function<REFERENCE_TIME(int k, REFERENCE_TIME nominal)> start;
  const int* spreads;  // per block; null: none
  std::vector<Silence> silences;
};

// The first case runs 30 s, the second 10 s, both in 40 ms blocks. On the fast line block 5,
// nominally at 2000000, starts at 2010000: 1 ms or 48 frames late before the resampler's own lag
// is added.
const LongRunCase kLongRuns[] = {
    {"a time line 0.5 % fast",
     48000,
     2,
     44100,
     2,
     1920,
     750,
     [](int, REFERENCE_TIME nominal) { return nominal + nominal / 200; },
     kFastTimeLineSpreads,
     {}},
    // 44.1 kHz into 32 kHz mono in 40 ms blocks lags 9 frames behind its time line when the line
    // jumps by 0.7 s (30870 frames): 30879 frames, beyond half the rate, go in front as silence.
    {"a jump forward by 0.7 s",
     44100,
     2,
     32000,
     1,
     1764,
     250,
     [](int k, REFERENCE_TIME nominal) { return nominal + (k >= 100 ? 7000000 : 0); },
     nullptr,
     {{100, 30879}}},
};

}  // namespace

TEST(AudioResample, LongRunsWithCompensationGiveTheChannelLayersBytes) {
  for (const LongRunCase& c : kLongRuns) {
    SCOPED_TRACE(c.name);
    ResampleGraph g(PcmType(c.inRate, c.inChannels), [&c](IAudioResample* r) {
      r->SetOutputFormat(c.outRate, c.outChannels, 16);
      r->SetCompensate(TRUE);
    });
    g.Run();
    // Lives through the whole run, so a single wrong correction makes the blocks after it differ
    // as well and cannot be hidden by a later one.
    Reference ref(c.outChannels, c.inChannels, c.outRate, c.inRate);
    const REFERENCE_TIME duration = Duration(c.blockFrames, c.inRate);
    size_t mismatches = 0;
    for (int k = 0; k < c.blocks; ++k) {
      const auto block = Tone(c.blockFrames, c.inChannels, static_cast<size_t>(k) * c.blockFrames);
      const REFERENCE_TIME start = c.start(k, k * duration);
      ReceivedSample r = g.Send(block, start, start + duration);
      std::vector<int16_t> fed = block;
      for (const Silence& s : c.silences) {
        // The count is in frames and the vector holds samples, so it is multiplied by the
        // channels: 30879 stereo frames are 61758 zeros.
        if (s.block == k) fed.insert(fed.begin(), static_cast<size_t>(s.frames * c.inChannels), 0);
      }
      if (c.spreads && c.spreads[k] != 0) ref.Compensate(c.spreads[k], c.inRate / 2);
      // The order of the two conditions matters: Run must be called for each block to keep the
      // Reference in step, and the count goes up only for a block that differs. Only the first
      // three are reported one by one; the total is checked after the loop.
      if (r.payload != ref.Run(fed) && mismatches++ < 3) ADD_FAILURE() << "block " << k << " differs";
      EXPECT_EQ(r.start, k == 0 ? 0 : start);
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST(AudioResample, SamplesWithoutTimesAreConvertedAndGoOutWithoutTimes) {
  ResampleGraph g(PcmType(44100, 2), [](IAudioResample* r) { r->SetCompensate(TRUE); });
  g.Run();
  Reference ref(1, 2, 32000, 44100);
  const auto a = Tone(4410, 2), b = Tone(4410, 2, 4410), c = Tone(4410, 2, 8820);
  // The last argument takes the times away. Compensation is on, yet the audio must be converted
  // just as if it were off, since there is no start to measure.
  ReceivedSample r = g.Send(a, 0, 0, false, false);
  EXPECT_TRUE(FAILED(r.timeResult));
  EXPECT_EQ(r.payload, ref.Run(a));
  // The time line starts at the first timed sample: no drift is measured against untimed audio.
  r = g.Send(b, 50000000, 51000000);
  EXPECT_EQ(r.timeResult, S_OK);
  EXPECT_EQ(r.start, 50000000);
  EXPECT_EQ(r.payload, ref.Run(b));
  r = g.Send(c, 51000000, 52000000);
  EXPECT_EQ(r.payload, ref.Run(c));
}

TEST(AudioResample, ResampleOffCopiesTheBytesWhateverTheirSize) {
  ResampleGraph g(
      PcmType(44100, 2),
      [](IAudioResample* r) {
        r->SetResample(FALSE);
        r->SetCompensate(TRUE);
      },
      300000);
  g.Run();
  const auto big = Tone(75000, 2);  // 300000 bytes, above the 192000-byte floor
  // 75000 frames at 44100 Hz last 17006802 units. The next block starts at 37006802, which is
  // 20000000 units or two seconds after this one ends.
  ReceivedSample r = g.Send(big, 0, 17006802);
  EXPECT_EQ(r.payload, Bytes(big));
  EXPECT_EQ(r.start, 0) << "only the zeroed first times remain of the compensation";
  EXPECT_EQ(r.stop, 0);
  EXPECT_GE(r.bufferSize, 300000);
  ASSERT_TRUE(r.hasType) << "the output type follows the data, which keep the input format";
  ExpectFormat(&r.type, 44100, 2);
  // A jump of two seconds would insert silence when converting; copying ignores it.
  const auto small = Tone(4410, 2, 75000);
  r = g.Send(small, 37006802, 38006802);
  EXPECT_EQ(r.payload, Bytes(small));
  EXPECT_EQ(r.start, 37006802);
  // The type went out with the first sample and is not repeated while the format stays the same.
  EXPECT_FALSE(r.hasType);
}

TEST(AudioResample, LargeUpstreamBuffersGetOutputBuffersTheirConversionFits) {
  ResampleGraph g(
      PcmType(16000, 1), [](IAudioResample* r) { r->SetOutputFormat(48000, 2, 16); }, 200000);
  g.Run();
  Reference ref(2, 1, 48000, 16000);
  // 100000 mono frames at 16 kHz are 6.25 s, which become 300000 stereo frames at 48 kHz: 200000
  // bytes in and about 1200000 out. An output buffer sized like the input, or at the 192000-byte
  // floor, could not hold them.
  const auto block = Tone(100000, 1);
  ReceivedSample r = g.Send(block, 0, 62500000);
  EXPECT_EQ(r.payload, ref.Run(block));
  EXPECT_GT(r.actualLength, 1190000);
}

TEST(AudioResample, OutputThatOutgrowsItsBufferWhileRunningWaitsForTheNextSample) {
  // Connected for 8000 Hz mono out; switched to 48000 Hz stereo while running, the 192000-byte
  // buffer holds less than a 12000-frame block converts to.
  ResampleGraph g(
      PcmType(8000, 1), [](IAudioResample* r) { r->SetOutputFormat(8000, 1, 16); }, 192000);
  g.Run();
  ASSERT_EQ(g.control->SetOutputFormat(48000, 2, 16), S_OK);
  std::vector<int16_t> all;
  std::vector<uint8_t> delivered;
  // Each large block makes 72000 stereo frames, 288000 bytes, of which 96000 do not fit, so five
  // leave about 480000 waiting. A small block adds 24000 and takes up to 192000 away, so three of
  // the six small ones clear the rest and the remaining ones go straight through.
  for (int k = 0; k < 11; ++k) {
    const size_t frames = k < 5 ? 12000 : 1000;
    const auto block = Tone(frames, 1, all.size());
    all.insert(all.end(), block.begin(), block.end());
    // `all` already contains this block, so its start is found by taking the block's own frames
    // off again. The input is mono, so samples and frames are the same number.
    ReceivedSample r = g.Send(block, Duration(all.size() - frames, 8000), Duration(all.size(), 8000));
    EXPECT_LE(r.actualLength, r.bufferSize);
    if (k == 0) {
      ASSERT_TRUE(r.hasType) << "downstream accepts the new format, so the sample carries it";
      ExpectFormat(&r.type, 48000, 2);
    } else {
      EXPECT_FALSE(r.hasType);
    }
    delivered.insert(delivered.end(), r.payload.begin(), r.payload.end());
  }
  // The whole input goes through in a single call. This relies on the resampler giving the same
  // output however its input is cut up, and it shows that waiting audio was neither lost, repeated
  // nor reordered.
  Reference ref(2, 1, 48000, 8000);
  const std::vector<uint8_t> expected = ref.Run(all);
  EXPECT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
}

TEST(AudioResample, AFormatChangeDownstreamRefusesLeavesTheOutputType) {
  // Lets the default 32 kHz connection through and turns down the 48 kHz type proposed later.
  // Format() may be null for a type without a format block, hence the test before the rate is
  // read.
  auto only32k = [](const CMediaType& mt) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
    return wfx && wfx->nSamplesPerSec == 32000;
  };
  ResampleGraph g(PcmType(44100, 2), nullptr, 200000, only32k);
  g.Run();
  ASSERT_EQ(g.control->SetOutputFormat(48000, 1, 16), S_OK);
  // Built for 48 kHz although the sink still believes in 32 kHz: a refused type changes what is
  // announced, not what is converted.
  Reference ref(1, 2, 48000, 44100);
  for (int k = 0; k < 2; ++k) {
    const auto block = Tone(4410, 2, static_cast<size_t>(k) * 4410);
    ReceivedSample r = g.Send(block, k * 1000000, (k + 1) * 1000000);
    EXPECT_FALSE(r.hasType);
    EXPECT_EQ(r.payload, ref.Run(block)) << "the data follow the settings all the same";
  }
}

TEST(AudioResample, AnInputFormatSetWhileRunningDoesNotChangeTheFramesRead) {
  ResampleGraph g(PcmType(44100, 2), [](IAudioResample* r) { r->SetCompensate(TRUE); });
  g.Run();
  Reference ref(1, 2, 32000, 44100);
  const auto a = Tone(4410, 2);
  EXPECT_EQ(g.Send(a, 0, 1000000).payload, ref.Run(a));
  // Taken at their word, these would give a frame of no bytes, or of one byte instead of the four
  // the connected stereo type has. Matching bytes prove that the frames are still read by the
  // connected format.
  const int formats[][3] = {{0, 0, 0}, {44100, 1, 8}};
  REFERENCE_TIME start = 1000000;
  for (const auto& format : formats) {
    g.control->SetInputFormat(format[0], format[1], format[2]);
    const auto b = Tone(4410, 2, static_cast<size_t>(start / 1000000) * 4410);
    EXPECT_EQ(g.Send(b, start, start + 1000000).payload, ref.Run(b));
    start += 1000000;
  }
}

TEST(AudioResample, SettersStoreAndGettersWriteWhatTheyCanBeforeAnsweringEPointer) {
  ComInit com;
  ComPtr<IAudioResample> control;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IAudioResample, control.ReleaseAndGetVoidAddress()), S_OK);
  int rate = 0, channels = 0, bits = 0;
  EXPECT_EQ(control->GetOutputFormat(&rate, &channels, &bits), S_OK);
  EXPECT_EQ(rate, 32000);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(bits, 16);
  // 7 is neither TRUE nor FALSE, so it cannot pass for a default the getter failed to write.
  BOOL compensate = 7, resample = 7;
  EXPECT_EQ(control->GetCompensate(&compensate), S_OK);
  EXPECT_EQ(compensate, FALSE);
  EXPECT_EQ(control->GetResample(&resample), S_OK);
  EXPECT_EQ(resample, TRUE);

  // The setters check nothing: six channels, 24 bits and even a negative rate are stored and
  // handed back as they came.
  EXPECT_EQ(control->SetOutputFormat(11025, 6, 24), S_OK);
  EXPECT_EQ(control->SetInputFormat(-5, 3, 8), S_OK);
  using Getter = HRESULT (STDMETHODCALLTYPE IAudioResample::*)(int*, int*, int*);
  const struct {
    Getter get;
    int values[3];
  } getters[] = {{&IAudioResample::GetOutputFormat, {11025, 6, 24}}, {&IAudioResample::GetInputFormat, {-5, 3, 8}}};
  for (const auto& g : getters) {
    // Leaves out one of the three pointers in turn. The getter must answer E_POINTER and yet fill
    // the other two, so a check that returns early on the first null would fail here.
    for (int missing = 0; missing < 3; ++missing) {
      SCOPED_TRACE(missing);
      int v[3] = {-1, -1, -1};
      int* p[3] = {&v[0], &v[1], &v[2]};
      p[missing] = nullptr;
      EXPECT_EQ((control.Get()->*g.get)(p[0], p[1], p[2]), E_POINTER);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], i == missing ? -1 : g.values[i]);
    }
  }
  EXPECT_EQ(control->GetCompensate(nullptr), E_POINTER);
  EXPECT_EQ(control->GetResample(nullptr), E_POINTER);
  // The value comes back as 5, not turned into TRUE, so code that reads the setting must test for
  // non-zero and not compare with TRUE.
  EXPECT_EQ(control->SetCompensate(5), S_OK);
  EXPECT_EQ(control->GetCompensate(&compensate), S_OK);
  EXPECT_EQ(compensate, 5);

  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(control.As(IID_ISpecifyPropertyPages, &pages), S_OK);
  CAUUID list = {};
  EXPECT_EQ(pages->GetPages(&list), S_OK);
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_EQ(list.pElems[0], CLSID_MivoAudioResampleProperties);
  // GetPages allocates the array and the caller frees it with the COM task allocator.
  CoTaskMemFree(list.pElems);
  EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);
  pages.Reset();

  // Seeking on the filter object: one pass-through for both interfaces.
  ComPtr<IMediaSeeking> seeking;
  ComPtr<IMediaPosition> position;
  ASSERT_EQ(control.As(IID_IMediaSeeking, &seeking), S_OK);
  ASSERT_EQ(control.As(IID_IMediaPosition, &position), S_OK);
  ComPtr<IUnknown> a, b;
  // COM identity: two interfaces belong to one object exactly when asking each for IUnknown gives
  // the same pointer.
  seeking.As(IID_IUnknown, &a);
  control.As(IID_IUnknown, &b);
  EXPECT_EQ(a.Get(), b.Get()) << "the pass-through is aggregated by the filter";
  // Each reference to the filter has to be gone before the unload check, the two IUnknown pointers
  // included.
  a.Reset();
  b.Reset();
  seeking.Reset();
  position.Reset();
  control.Reset();
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

// ---- more than two channels

namespace {

CMediaType ExtensibleType(int rate, int channels, DWORD mask, const GUID& subFormat = MEDIASUBTYPE_PCM) {
  // Begins as a plain block with the extensible tag, then grows it to the full structure. The
  // fields shared with WAVEFORMATEX keep their values, but the block may move, so only the
  // returned pointer is used afterwards.
  CMediaType mt = PcmType(rate, channels, 16, WAVE_FORMAT_EXTENSIBLE);
  auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mt.ReallocFormatBuffer(sizeof(WAVEFORMATEXTENSIBLE)));
  // The bytes that follow the WAVEFORMATEX part: 40 - 18 = 22, the number the connection checks
  // below vary by one.
  ext->Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  ext->Samples.wValidBitsPerSample = 16;
  ext->dwChannelMask = mask;
  ext->SubFormat = subFormat;
  return mt;
}

// Uses the same downmix functions as the code under test, so it proves where and when the mix
// happens, not that its coefficients are right; EachInputChannelComesOutAtItsCoefficient checks
// those by level. The mask must be the type's own, 0 for a plain format.
std::vector<int16_t> Downmixed(const std::vector<int16_t>& block, int channels, DWORD mask, int outChannels) {
  mivo::DownmixMatrix m;
  EXPECT_TRUE(mivo::MakeDownmix(channels, mask, outChannels, &m));
  std::vector<int16_t> out(block.size() / static_cast<size_t>(channels) * static_cast<size_t>(outChannels));
  mivo::Downmix(m, block.data(), out.data(), block.size() / static_cast<size_t>(channels));
  return out;
}

MIVO_AUDIO_RESAMPLE_STATISTICS AudioStatistics(IBaseFilter* filter) {
  ComPtr<IMivoStatistics> statistics;
  MIVO_STATISTICS s = {};
  // The size must be set before the call, since GetStatistics refuses sizes it does not know. If
  // the interface or the call fails, the expectations report it and the zeroed record is returned.
  s.cbSize = sizeof s;
  EXPECT_EQ(ComPtr<IBaseFilter>(filter).As(IID_IMivoStatistics, &statistics), S_OK);
  if (statistics) {
    EXPECT_EQ(statistics->GetStatistics(&s), S_OK);
  }
  return s.audioResample;
}

struct ChannelsCase {
  const char* name;
  std::function<CMediaType()> type;
  int channels;
  DWORD mask;  // as the type says; 0 for a plain WAVEFORMATEX
  int outRate, outChannels;
};

const ChannelsCase kChannelsCases[] = {
    {"5.1 WAVEFORMATEX into the default 32 kHz mono", [] { return PcmType(48000, 6); }, 6, 0, 32000, 1},
    {"5.1 extensible 0x3F into 44.1 kHz stereo", [] { return ExtensibleType(48000, 6, 0x3F); }, 6, 0x3F, 44100, 2},
    {"5.1 extensible with side surrounds 0x60F into 48 kHz stereo", [] { return ExtensibleType(48000, 6, 0x60F); }, 6,
     0x60F, 48000, 2},
    {"3.0 into 32 kHz mono", [] { return PcmType(44100, 3); }, 3, 0, 32000, 1},
    {"quad into 48 kHz stereo", [] { return PcmType(48000, 4); }, 4, 0, 48000, 2},
    {"7.1 into 32 kHz stereo", [] { return PcmType(48000, 8); }, 8, 0, 32000, 2},
    {"extensible 7.1 with a mask of five bits: the usual order", [] { return ExtensibleType(48000, 8, 0x3E); }, 8, 0x3E,
     16000, 1},
    {"5.1 into six channels: stereo laid out by the channel layer", [] { return PcmType(48000, 6); }, 6, 0, 48000, 6},
};

}  // namespace

TEST(AudioResample, MoreThanTwoChannelsAreDownmixedInFrontOfTheChannelLayer) {
  for (const ChannelsCase& c : kChannelsCases) {
    SCOPED_TRACE(c.name);
    const CMediaType type = c.type();
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
    const int inRate = static_cast<int>(wfx->nSamplesPerSec);
    ResampleGraph g(type, [&c](IAudioResample* r) { r->SetOutputFormat(c.outRate, c.outChannels, 16); });
    int rate = 0, channels = 0, bits = 0;
    EXPECT_EQ(g.control->GetInputFormat(&rate, &channels, &bits), S_OK);
    EXPECT_EQ(channels, c.channels) << "the input format is the real one";
    EXPECT_EQ(rate, inRate);
    g.Run();
    // The mix goes to stereo at most. With six output channels the Reference is therefore made for
    // two in and six out, and the channel layer does the spreading.
    const int mixed = c.outChannels >= 2 ? 2 : 1;
    Reference ref(c.outChannels, mixed, c.outRate, inRate);
    const size_t blockFrames = 4800;
    const REFERENCE_TIME duration = Duration(blockFrames, inRate);
    size_t outFrames = 0;
    const int blocks = 5;
    for (int k = 0; k < blocks; ++k) {
      SCOPED_TRACE(k);
      const auto block = Tone(blockFrames, c.channels, static_cast<size_t>(k) * blockFrames);
      ReceivedSample r = g.Send(block, k * duration, (k + 1) * duration);
      EXPECT_EQ(r.payload, ref.Run(Downmixed(block, c.channels, c.mask, mixed)));
      EXPECT_EQ(r.start, k * duration);
      EXPECT_EQ(r.stop, (k + 1) * duration);
      outFrames += r.payload.size() / (2u * static_cast<size_t>(c.outChannels));
    }
    // As much audio out as went in, short of the filter's delay (half its window).
    const double seconds = static_cast<double>(blocks * blockFrames) / inRate;
    // 24000 frames at 48 kHz are 0.5 s, so 16000 frames are expected at 32 kHz. The margin of 30
    // would not hide audio lost at the joins of blocks or channels counted as frames.
    EXPECT_NEAR(static_cast<double>(outFrames), seconds * c.outRate, 30);
    const MIVO_AUDIO_RESAMPLE_STATISTICS stats = AudioStatistics(g.filter.Get());
    // A frame counts once however many channels it has: five blocks of 4800 are 24000 for 3.0 and
    // for 7.1 alike.
    EXPECT_EQ(stats.inputFrames, static_cast<LONGLONG>(blocks * blockFrames)) << "frames of all the input channels";
    EXPECT_EQ(stats.outputFrames, static_cast<LONGLONG>(outFrames));
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

// A decoder may attach a new format to a sample mid-stream: from that sample on, six channels are
// downmixed, by a resampler made afresh for them; and back to stereo likewise.
TEST(AudioResample, ATypeAttachedMidStreamBringsTheDownmixFromItsSampleOn) {
  ResampleGraph g(PcmType(48000, 2));
  g.Run();
  const CMediaType six = ExtensibleType(48000, 6, 0x3F);
  const CMediaType two = PcmType(48000, 2);
  const struct {
    const AM_MEDIA_TYPE* attached;
    // A null type means the format in force goes on, so the step after each change checks that it
    // lasts beyond the sample that brought it. `channels` is what that block really contains.
    int channels;
  } steps[] = {{nullptr, 2}, {&six, 6}, {nullptr, 6}, {&two, 2}, {nullptr, 2}};
  const size_t blockFrames = 4800;
  const REFERENCE_TIME duration = Duration(blockFrames, 48000);
  // Replaced whenever a type is attached, because the resampler's history starts empty again
  // there; kept otherwise, so that blocks of one format must join without a break.
  std::unique_ptr<Reference> ref;
  for (size_t k = 0; k < std::size(steps); ++k) {
    SCOPED_TRACE(k);
    const bool six = steps[k].channels == 6;
    // The default output is mono: stereo goes to the channel layer as it is, 5.1 as its mono downmix.
    if (k == 0 || steps[k].attached) ref = std::make_unique<Reference>(1, six ? 1 : 2, 32000, 48000);
    const auto block = Tone(blockFrames, steps[k].channels, k * blockFrames);
    const std::vector<int16_t> fed = six ? Downmixed(block, 6, 0x3F, 1) : block;
    ReceivedSample r = g.Send(block, k * duration, (k + 1) * duration, false, true, steps[k].attached);
    EXPECT_EQ(r.payload, ref->Run(fed));
    EXPECT_EQ(r.start, static_cast<REFERENCE_TIME>(k) * duration);
  }
  int rate = 0, channels = 0, bits = 0;
  EXPECT_EQ(g.control->GetInputFormat(&rate, &channels, &bits), S_OK);
  EXPECT_EQ(channels, 2) << "the last attached format";
}

namespace {

// One input channel at a time carries a 1 kHz tone; equal rates, so the resampler passes it as
// it is and each output channel's level is that channel's coefficient.
struct LevelCase {
  const char* name;
  std::function<CMediaType()> type;
  int channels;
  int outChannels;
  std::vector<double> gains;  // per input channel, then per output channel: [in][out]
};

// 1/sqrt(2), a cut of 3 dB.
constexpr double kH = 0.70710678;

// One row per input channel, one column per output. The mono gains are the two stereo ones added
// and multiplied by kH: the left channel gives 1 x kH, the centre (kH + kH) x kH = 1, a surround
// kH x kH = 0.5. The low-frequency channel has gain 0 in both.
const LevelCase kLevelCases[] = {
    {"5.1 into stereo", [] { return PcmType(48000, 6); }, 6, 2, {1, 0, 0, 1, kH, kH, 0, 0, kH, 0, 0, kH}},
    {"5.1 into mono", [] { return ExtensibleType(48000, 6, 0x3F); }, 6, 1, {kH, kH, 1, 0, 0.5, 0.5}},
    {"5.1 side into stereo",
     [] { return ExtensibleType(48000, 6, 0x60F); },
     6,
     2,
     {1, 0, 0, 1, kH, kH, 0, 0, kH, 0, 0, kH}},
    {"3.0 into stereo", [] { return PcmType(48000, 3); }, 3, 2, {1, 0, 0, 1, kH, kH}},
    {"quad into mono", [] { return PcmType(48000, 4); }, 4, 1, {kH, kH, 0.5, 0.5}},
    {"6.1 into stereo", [] { return PcmType(48000, 7); }, 7, 2, {1, 0, 0, 1, kH, kH, 0, 0, kH, kH, kH, 0, 0, kH}},
    {"7.1 into stereo", [] { return PcmType(48000, 8); }, 8, 2, {1, 0, 0, 1, kH, kH, 0, 0, kH, 0, 0, kH, kH, 0, 0, kH}},
};

// Leaves out the first skipFrames, where the resampler is still filling its window and the level
// is too low. When nothing remains it returns 0 and does not divide by zero.
double Rms(const std::vector<uint8_t>& bytes, int channels, int channel, size_t skipFrames) {
  const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
  const size_t frames = bytes.size() / (2u * static_cast<size_t>(channels));
  double sum = 0;
  for (size_t i = skipFrames; i < frames; ++i) {
    const double v = s[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    sum += v * v;
  }
  return frames > skipFrames ? std::sqrt(sum / static_cast<double>(frames - skipFrames)) : 0;
}

}  // namespace

TEST(AudioResample, EachInputChannelComesOutAtItsCoefficient) {
  const double amplitude = 10000;
  for (const LevelCase& c : kLevelCases) {
    for (int live = 0; live < c.channels; ++live) {
      SCOPED_TRACE(testing::Message() << c.name << ", tone on channel " << live);
      ResampleGraph g(c.type(), [&c](IAudioResample* r) { r->SetOutputFormat(48000, c.outChannels, 16); });
      g.Run();
      std::vector<uint8_t> out;
      for (int k = 0; k < 2; ++k) {
        std::vector<int16_t> block(4800u * static_cast<size_t>(c.channels), 0);
        for (size_t i = 0; i < 4800; ++i) {
          // Time runs on across the two blocks, so the tone has no jump in phase at the join that
          // would disturb the level.
          const double t = static_cast<double>(i + 4800u * static_cast<size_t>(k)) / 48000.0;
          block[i * static_cast<size_t>(c.channels) + static_cast<size_t>(live)] =
              static_cast<int16_t>(std::lround(amplitude * std::sin(2 * 3.141592653589793 * 1000 * t)));
        }
        ReceivedSample r = g.Send(block, k * 1000000, (k + 1) * 1000000);
        out.insert(out.end(), r.payload.begin(), r.payload.end());
      }
      // 9600 frames go in at equal rates, so more than 9000 must come out. This stops the test
      // before a level is taken from too little audio.
      ASSERT_GT(out.size(), 9000u * 2 * static_cast<size_t>(c.outChannels));
      for (int o = 0; o < c.outChannels; ++o) {
        // A sine's RMS is its peak over sqrt(2). For 5.1 into stereo with the tone on channel 2,
        // output 1 reads gains[2 x 2 + 1] = kH, so 5000 is expected, give or take 11. A gain of 0
        // still allows 1 for rounding.
        const double expected = c.gains[static_cast<size_t>(live * c.outChannels + o)] * amplitude / std::sqrt(2.0);
        EXPECT_NEAR(Rms(out, c.outChannels, o, 100), expected, 0.002 * expected + 1) << "output channel " << o;
      }
    }
  }
}

TEST(AudioResample, ChannelCountsAndExtensibleBlocksAreCheckedAtConnection) {
  ComInit com;
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IAudioResample> control;
  ASSERT_EQ(filter.As(IID_IAudioResample, &control), S_OK);
  ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT);
  ASSERT_TRUE(input);
  // Takes the type by value, so the copy is cut and the caller's stays whole. Block length and
  // cbSize are separate arguments because the filter must check both: 39 bytes claiming an
  // extension of 22, and 40 bytes claiming 21, are each refused.
  auto shortened = [](CMediaType mt, ULONG length, WORD cbSize) {
    mt.ReallocFormatBuffer(length);
    reinterpret_cast<WAVEFORMATEX*>(mt.Format())->cbSize = cbSize;
    return mt;
  };
  auto validBits = [](CMediaType mt, WORD bits) {
    reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mt.Format())->Samples.wValidBitsPerSample = bits;
    return mt;
  };
  const struct {
    const char* name;
    CMediaType type;
    HRESULT expected;  // of CheckInputType: E_INVALIDARG makes QueryAccept answer no
  } cases[] = {
      {"mono", PcmType(44100, 1), S_OK},
      {"three channels", PcmType(44100, 3), S_OK},
      {"5.1", PcmType(48000, 6), S_OK},
      {"eight channels", PcmType(48000, 8), S_OK},
      {"5.1 extensible", ExtensibleType(48000, 6, 0x3F), S_OK},
      {"5.1 extensible, 12 valid bits", validBits(ExtensibleType(48000, 6, 0x3F), 12), S_OK},
      {"stereo extensible", ExtensibleType(48000, 2, 0x3), S_OK},
      {"stereo tagged extensible without the extension, as always", PcmType(48000, 2, 16, WAVE_FORMAT_EXTENSIBLE),
       S_OK},
      {"no channels", PcmType(48000, 0), E_INVALIDARG},
      {"nine channels", PcmType(48000, 9), E_INVALIDARG},
      {"nine channels extensible", ExtensibleType(48000, 9, 0x1FF), E_INVALIDARG},
      {"5.1 extensible of float", ExtensibleType(48000, 6, 0x3F, MEDIASUBTYPE_IEEE_FLOAT), E_INVALIDARG},
      {"5.1 extensible, 20 valid bits", validBits(ExtensibleType(48000, 6, 0x3F), 20), E_INVALIDARG},
      {"5.1 extensible without the extension", PcmType(48000, 6, 16, WAVE_FORMAT_EXTENSIBLE), E_INVALIDARG},
      {"5.1 extensible, block one byte short",
       shortened(ExtensibleType(48000, 6, 0x3F), sizeof(WAVEFORMATEXTENSIBLE) - 1, 22), E_INVALIDARG},
      {"5.1 extensible, cbSize one short", shortened(ExtensibleType(48000, 6, 0x3F), sizeof(WAVEFORMATEXTENSIBLE), 21),
       E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected == S_OK) {
      EXPECT_EQ(input->QueryAccept(&c.type), S_OK);
    } else {
      EXPECT_NE(input->QueryAccept(&c.type), S_OK);
    }
    // The channel count starts at -1 so that the case with no channels must really write its 0. As
    // the loop shares one filter, each pass also has to replace the previous proposal's header.
    int rate = 0, channels = -1, bits = 0;
    control->GetInputFormat(&rate, &channels, &bits);
    EXPECT_EQ(channels, reinterpret_cast<const WAVEFORMATEX*>(c.type.Format())->nChannels)
        << "the proposal's header is kept, accepted or not";
  }
  input.Reset();
  control.Reset();
  filter.Reset();
}

TEST(AudioResample, NineChannelsAreRefusedByConnect) {
  ComInit com;
  const CMediaType type = PcmType(48000, 9);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type));
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoAudioResample, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  Graph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  ASSERT_EQ(graph.Add(source.Get(), L"source"), S_OK);
  ASSERT_EQ(graph.Add(filter.Get(), L"resample"), S_OK);
  // Refusal by QueryAccept is not enough: the graph manager must not get the pins together either,
  // with the source offering this very type.
  EXPECT_TRUE(FAILED(graph.Connect(source.Get(), filter.Get(), &type)));
  graph.Release();
}

TEST(AudioResample, ResampleOffStillDownmixesMoreThanTwoChannelsAtTheInputRate) {
  // The 32000 Hz set below has no effect with resampling off; only the channel count does. One
  // gives a mono mix, while two and six both give stereo, since nothing spreads the mix further
  // without the channel layer.
  for (int outChannels : {1, 2, 6}) {
    SCOPED_TRACE(outChannels);
    ResampleGraph g(ExtensibleType(44100, 6, 0x3F), [outChannels](IAudioResample* r) {
      r->SetResample(FALSE);
      r->SetOutputFormat(32000, outChannels, 16);
    });
    g.Run();
    const int mixed = outChannels >= 2 ? 2 : 1;
    for (int k = 0; k < 2; ++k) {
      const auto block = Tone(4410, 6, static_cast<size_t>(k) * 4410);
      ReceivedSample r = g.Send(block, k * 1000000, (k + 1) * 1000000);
      EXPECT_EQ(r.payload, Bytes(Downmixed(block, 6, 0x3F, mixed)));
      EXPECT_EQ(r.start, k * 1000000);
      if (k == 0) {
        ASSERT_TRUE(r.hasType) << "the output type follows the data: the input's rate, downmixed";
        ExpectFormat(&r.type, 44100, mixed);
      } else {
        EXPECT_FALSE(r.hasType);
      }
    }
    const MIVO_AUDIO_RESAMPLE_STATISTICS stats = AudioStatistics(g.filter.Get());
    // Two blocks of 4410 frames. Without a resampler there is no delay, so input and output counts
    // agree exactly.
    EXPECT_EQ(stats.inputFrames, 8820);
    EXPECT_EQ(stats.outputFrames, 8820);
  }
}

TEST(AudioResample, MonoAndStereoGiveTheSameBytesPlainOrExtensible) {
  const struct {
    const char* name;
    CMediaType type;
    int channels;
  } cases[] = {
      {"stereo", PcmType(44100, 2), 2},
      {"stereo extensible 0x3", ExtensibleType(44100, 2, 0x3), 2},
      {"stereo extensible with no mask", ExtensibleType(44100, 2, 0), 2},
      {"mono extensible 0x4", ExtensibleType(44100, 1, 0x4), 1},
  };
  // With one or two channels the mask must not matter: none, the usual pair and a lone 0x4 all
  // pass without a mix, so the Reference takes the block itself.
  for (const auto& c : cases) {
    for (int outChannels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << " into " << outChannels);
      ResampleGraph g(c.type, [outChannels](IAudioResample* r) { r->SetOutputFormat(32000, outChannels, 16); });
      g.Run();
      Reference ref(outChannels, c.channels, 32000, 44100);
      for (int k = 0; k < 3; ++k) {
        const auto block = Tone(4410, c.channels, static_cast<size_t>(k) * 4410);
        EXPECT_EQ(g.Send(block, k * 1000000, (k + 1) * 1000000).payload, ref.Run(block))
            << "the channel layer on the input as it is";
      }
    }
  }
}

TEST(AudioResample, LargeFiveOneBlocksAreDownmixedInRunsWithNothingLost) {
  // 20000 frames a block: more than one run of the downmix buffer.
  ResampleGraph g(ExtensibleType(48000, 6, 0x3F), nullptr, 300000);
  g.Run();
  Reference ref(1, 1, 32000, 48000);
  for (int k = 0; k < 3; ++k) {
    // 20000 frames of six 16-bit channels are 240000 bytes, which is why the graph is given source
    // buffers of 300000.
    const auto block = Tone(20000, 6, static_cast<size_t>(k) * 20000);
    const REFERENCE_TIME duration = Duration(20000, 48000);
    EXPECT_EQ(g.Send(block, k * duration, (k + 1) * duration).payload, ref.Run(Downmixed(block, 6, 0x3F, 1)));
  }
}

TEST(AudioResample, DriftCorrectionOnFiveOneCountsWholeInputFrames) {
  // As "a jump forward by 0.7 s" of the long runs, with six channels: 44.1 kHz into 32 kHz mono
  // in 1764-frame blocks, 30879 frames of silence in front of block 100.
  ResampleGraph g(PcmType(44100, 6), [](IAudioResample* r) { r->SetCompensate(TRUE); });
  g.Run();
  Reference ref(1, 1, 32000, 44100);
  const REFERENCE_TIME duration = Duration(1764, 44100);
  size_t mismatches = 0;
  for (int k = 0; k <= 102; ++k) {
    const auto block = Tone(1764, 6, static_cast<size_t>(k) * 1764);
    const REFERENCE_TIME start = k * duration + (k >= 100 ? 7000000 : 0);
    ReceivedSample r = g.Send(block, start, start + duration);
    // Mixed first, then the silence is put in front, so 30879 zeros make as many mono frames. A
    // filter that counted samples across six channels would be out by that factor.
    std::vector<int16_t> fed = Downmixed(block, 6, 0, 1);
    if (k == 100) fed.insert(fed.begin(), 30879, 0);
    if (r.payload != ref.Run(fed) && mismatches++ < 3) ADD_FAILURE() << "block " << k << " differs";
  }
  EXPECT_EQ(mismatches, 0u);
  const MIVO_AUDIO_RESAMPLE_STATISTICS stats = AudioStatistics(g.filter.Get());
  // The silence is counted in frames, as one correction made at once. It stays out of inputFrames,
  // which is the 103 blocks sent, 0 to 102, at 1764 frames each: 181692.
  EXPECT_EQ(stats.silenceFrames, 30879);
  EXPECT_EQ(stats.correctionsAtOnce, 1);
  EXPECT_EQ(stats.inputFrames, 103 * 1764);
}
