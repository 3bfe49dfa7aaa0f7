// The time offset filter between our source and sink in the platform's graph manager.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include <mivo/itimeoffsetfilter.h>

#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

// Sends single samples with chosen times through the offset filter and checks what reaches the
// sink: times, length, flags and the exact bytes. TimeOffsetGraph connects source, filter and sink
// for one media type; a test then calls Run, sets an offset through control and passes a sample
// through SendOne. A table covers the choice between shifting, cutting and emptying, and separate
// tests cover missing times, offset changes, types attached to samples, extreme values and the COM
// interfaces.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0 but byte
  // 256 is 1, so data kept from the wrong place does not match.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

class TimeOffsetGraph {
 public:
  // Uses EXPECT rather than ASSERT because a constructor cannot contain the return statement that
  // ASSERT expands to.
  explicit TimeOffsetGraph(const CMediaType& mt) {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(mt));
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    EXPECT_EQ(CreateBesideExe(CLSID_MivoTimeOffset, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(filter.As(IID_ITimeOffsetFilter, &control), S_OK);
    EXPECT_EQ(graph.Create(), S_OK);
    EXPECT_EQ(graph.AddChain(source.Get(), filter.Get(), L"offset", sink.Get(), &mt), S_OK);
  }
  // The graph lets go of the filters before the smart pointers below release theirs; com, declared
  // first, is destroyed last.
  ~TimeOffsetGraph() { graph.Release(); }
  void Run() { ASSERT_EQ(graph.control->Run(), S_OK); }
  // Expects exactly one new sample at the sink by the time Send returns, so emptied samples must
  // still be delivered. If the sink has none at all, a default sample comes back and the caller's
  // checks fail without reading an empty vector.
  ReceivedSample SendOne(const SampleSpec& spec) {
    size_t before = sink->SampleCount();
    EXPECT_EQ(source->Send(spec), S_OK);
    auto samples = sink->Samples();
    EXPECT_EQ(samples.size(), before + 1);
    return samples.empty() ? ReceivedSample{} : samples.back();
  }

  ComInit com;
  Graph graph;
  ComPtr<CTestSource> source;
  ComPtr<CTestSink> sink;
  ComPtr<IBaseFilter> filter;
  ComPtr<ITimeOffsetFilter> control;
};

struct ShiftCase {
  const char* name;
  // A function rather than a value, so the media type is built when its row runs and not during
  // static initialisation.
  CMediaType (*type)();
  REFERENCE_TIME offset, start, stop;
  size_t length;
  // expected
  REFERENCE_TIME outStart, outStop;
  size_t keptFrom;  // payload kept from this byte on
  size_t outLength;
  bool preroll;
};

CMediaType Stereo44() { return PcmType(44100, 2); }
CMediaType Mono48() { return PcmType(48000, 1); }
CMediaType Yuy2() { return VideoType(MEDIASUBTYPE_YUY2, 16, 16, 400000); }
CMediaType Extensible() { return PcmType(44100, 2, 16, WAVE_FORMAT_EXTENSIBLE); }
// The WAVEFORMATEX bytes are still in the block; only the format type denies them, so the filter
// has to look at that before reading a byte rate.
CMediaType NotWaveFormat() {
  CMediaType mt = PcmType(44100, 2);
  mt.SetFormatType(&FORMAT_None);
  return mt;
}
// The 8 bytes end just before nAvgBytesPerSec, the rate a cut would be computed from.
CMediaType ShortFormatBlock() {
  CMediaType mt = PcmType(44100, 2);
  mt.ReallocFormatBuffer(8);  // tag, channels and rate, then nothing
  return mt;
}

// At 176400 bytes per second, the first row starts at 500000 - 1000000 = -500000, which is 50 ms
// or 8820 bytes to cut. In the second, -123457 ticks are 2177 bytes, rounded down to 2176 for
// 4-byte blocks; the 15464 bytes left last 876643 ticks, and that is the new stop rather than the
// shifted 876543. Emptied samples keep their shifted times, even negative ones. Video straddling
// zero is emptied whole.
const ShiftCase kShiftCases[] = {
    {"cut half of a PCM block", Stereo44, -1000000, 500000, 1500000, 17640, 0, 500000, 8820, 8820, false},
    {"cut rounds down to whole blocks", Stereo44, -1000000, 876543, 1876543, 17640, 0, 876643, 2176, 15464, false},
    {"one tick before zero cuts nothing", Mono48, 0, -1, 199999, 1920, 0, 200000, 0, 1920, false},
    {"PCM wholly before zero is emptied", Stereo44, -10000000, 0, 1000000, 17640, -10000000, -9000000, 0, 0, true},
    {"video before zero is emptied", Yuy2, -400000, 0, 333333, 512, -400000, -66667, 0, 0, true},
    {"video straddling zero is emptied", Yuy2, -400000, 0, 500000, 512, -400000, 100000, 0, 0, true},
    {"video after zero keeps its data", Yuy2, -400000, 400000, 800000, 512, 0, 400000, 0, 512, false},
    {"extensible audio is emptied, not cut", Extensible, -1000000, 500000, 1500000, 17640, -500000, 500000, 0, 0, true},
    {"audio without WAVEFORMATEX is emptied", NotWaveFormat, -1000000, 500000, 1500000, 17640, -500000, 500000, 0, 0,
     true},
    {"a format block too short to read is emptied", ShortFormatBlock, -1000000, 500000, 1500000, 64, -500000, 500000, 0,
     0, true},
    {"a positive offset moves a second later", Stereo44, 10000000, 0, 1000000, 400, 10000000, 11000000, 0, 400, false},
};

}  // namespace

TEST(TimeOffset, ShiftsCutsAndEmpties) {
  for (const ShiftCase& c : kShiftCases) {
    SCOPED_TRACE(c.name);
    TimeOffsetGraph g(c.type());
    g.Run();
    ASSERT_EQ(g.control->SetTimeOffset(c.offset), S_OK);
    SampleSpec spec;
    spec.payload = Ramp(c.length);
    spec.start = c.start;
    spec.stop = c.stop;
    // Sent as false, so a true value at the sink can only have been set on the way. The sync point
    // and discontinuity flags are sent as true and must survive cutting and emptying.
    spec.preroll = false;
    spec.syncPoint = true;
    spec.discontinuity = true;
    ReceivedSample r = g.SendOne(spec);
    EXPECT_EQ(r.timeResult, S_OK);
    EXPECT_EQ(r.start, c.outStart);
    EXPECT_EQ(r.stop, c.outStop);
    EXPECT_EQ(r.actualLength, static_cast<long>(c.outLength));
    EXPECT_EQ(r.preroll, c.preroll);
    EXPECT_TRUE(r.syncPoint);
    EXPECT_TRUE(r.discontinuity);
    // For an emptied sample outLength is 0, so the range is empty and the received payload must be
    // too.
    std::vector<uint8_t> kept(spec.payload.begin() + static_cast<long>(c.keptFrom),
                              spec.payload.begin() + static_cast<long>(c.keptFrom + c.outLength));
    EXPECT_EQ(r.payload, kept);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(TimeOffset, SampleWithoutTimesPassesUnchanged) {
  TimeOffsetGraph g(Stereo44());
  g.Run();
  // Half a second back would empty or cut a timed sample near zero; with no times there is nothing
  // to shift or compare.
  g.control->SetTimeOffset(-5000000);
  SampleSpec spec;
  spec.payload = Ramp(400);
  spec.hasTime = false;
  ReceivedSample r = g.SendOne(spec);
  EXPECT_TRUE(FAILED(r.timeResult));
  EXPECT_EQ(r.payload, spec.payload);
  EXPECT_FALSE(r.preroll);
}

TEST(TimeOffset, OffsetChangesApplyFromTheNextSample) {
  TimeOffsetGraph g(Stereo44());
  g.Run();
  SampleSpec spec;
  spec.payload = Ramp(40);
  spec.start = 1000000;
  // 40 bytes are 10 stereo frames, or 2267 ticks at 44.1 kHz, so the sample's times agree with its
  // data.
  spec.stop = 1002267;
  EXPECT_EQ(g.SendOne(spec).start, 1000000);
  EXPECT_EQ(g.control->SetTimeOffset(250000), S_OK);
  REFERENCE_TIME offset = 0;
  EXPECT_EQ(g.control->GetTimeOffset(&offset), S_OK);
  EXPECT_EQ(offset, 250000);
  ReceivedSample r = g.SendOne(spec);
  EXPECT_EQ(r.start, 1250000);
  EXPECT_EQ(r.stop, 1252267);
  EXPECT_EQ(g.control->GetTimeOffset(nullptr), E_POINTER);
}

TEST(TimeOffset, AttachedTypeJudgesItsOwnSample) {
  // Connected as video, so a negative start empties; a PCM type on the sample cuts instead.
  CMediaType video = Yuy2();
  TimeOffsetGraph g(video);
  g.Run();
  g.control->SetTimeOffset(-1000000);
  CMediaType pcm = Stereo44();
  SampleSpec spec;
  spec.payload = Ramp(17640);
  spec.start = 500000;
  spec.stop = 1500000;
  // Only the address is stored, so pcm has to outlive the send.
  spec.attachedType = &pcm;
  ReceivedSample r = g.SendOne(spec);
  EXPECT_EQ(r.actualLength, 8820);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.stop, 500000);
  EXPECT_TRUE(r.hasType);
  // The next sample, with no type of its own, is still judged as PCM.
  spec.attachedType = nullptr;
  r = g.SendOne(spec);
  // If the filter had gone back to the connected video type, this sample would arrive empty.
  EXPECT_EQ(r.actualLength, 8820);
}

TEST(TimeOffset, HostileTimesAndRatesGiveAnEmptySample) {
  // (-start) x nAvgBytesPerSec far beyond 64 bits: every byte lies before zero.
  CMediaType mt = PcmType(44100, 2);
  // The largest rate the field can hold. Even the mildest offset, 3000 seconds, gives a product of
  // about 1.3e20, past the 64-bit range, and the minimum 64-bit value has no positive counterpart
  // to negate to.
  reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nAvgBytesPerSec = 0xFFFFFFFFu;
  TimeOffsetGraph g(mt);
  g.Run();
  for (REFERENCE_TIME offset : {std::numeric_limits<REFERENCE_TIME>::min(), REFERENCE_TIME(-4000000000000000000LL),
                                REFERENCE_TIME(-30000000000LL)}) {
    g.control->SetTimeOffset(offset);
    SampleSpec spec;
    spec.payload = Ramp(4000);
    // With a start of zero the shifted time equals the offset itself, so the addition cannot
    // overflow even for the smallest offset.
    spec.start = 0;
    spec.stop = 100;
    ReceivedSample r = g.SendOne(spec);
    EXPECT_EQ(r.actualLength, 0) << offset;
    EXPECT_TRUE(r.preroll);
  }
}

TEST(TimeOffset, InterfacesAndPages) {
  ComInit com;
  {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoTimeOffset, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()), S_OK);
    for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMovieSetup,
                           &IID_ITimeOffsetFilter, &IID_ISpecifyPropertyPages}) {
      ComPtr<IUnknown> p;
      EXPECT_EQ(unknown.As(*iid, &p), S_OK);
    }
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(unknown.As(IID_ISpecifyPropertyPages, &pages), S_OK);
    EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(list.pElems[0], CLSID_MivoTimeOffsetProperties));
    // GetPages allocates the array with the COM task allocator and the caller has to free it.
    CoTaskMemFree(list.pElems);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(unknown.As(IID_IBaseFilter, &filter), S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.ReleaseAndGetAddressOf()), S_OK);
    // Room for three makes a surplus pin visible: Next must return S_FALSE with only two fetched.
    IPin* fetchedPins[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(3, fetchedPins, &fetched), S_FALSE);
    std::vector<ComPtr<IPin>> pin;
    // Adopted before the count is asserted, so the pin references are released even if that
    // assertion leaves the test early.
    for (ULONG i = 0; i < fetched && i < 3; ++i) pin.push_back(ComPtr<IPin>::Adopt(fetchedPins[i]));
    ASSERT_EQ(fetched, 2u);
    PIN_INFO info[2];
    for (int i = 0; i < 2; ++i) {
      pin[i]->QueryPinInfo(&info[i]);
      // QueryPinInfo hands out a counted pointer to the owning filter. Adopting it releases that
      // count at the end of each pass, without which the filter would outlive the block and the
      // unload check would fail.
      auto owner = ComPtr<IBaseFilter>::Adopt(info[i].pFilter);
    }
    EXPECT_STREQ(info[0].achName, L"Input");
    EXPECT_EQ(info[0].dir, PINDIR_INPUT);
    EXPECT_STREQ(info[1].achName, L"Output");
    EXPECT_EQ(info[1].dir, PINDIR_OUTPUT);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
