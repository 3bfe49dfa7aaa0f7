// The time offset filter between our source and sink in the platform's graph manager.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include <mivo/itimeoffsetfilter.h>

#include "filter_chain.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"
#include "stub_filter_graph.h"

using namespace mivo_test;

namespace {

// The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0, but byte
// 256 is 1793 mod 256 = 1. A payload cut 256 bytes off the right place therefore still compares
// unequal.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

// A source, the time offset filter and a sink, connected under one type. The constructor connects
// but does not start the stream, so a test calls Run before SendOne.
class TimeOffsetGraph : public FilterChain {
 public:
  explicit TimeOffsetGraph(const CMediaType& mt) : FilterChain(mt, CLSID_MivoTimeOffset) {
    EXPECT_EQ(filter.As(IID_ITimeOffsetFilter, &control), S_OK);
    Connect(L"offset");
  }
  // Sends one sample and returns what the sink got for it. The count must grow by exactly one,
  // since the filter empties samples rather than dropping them; if nothing has arrived at all, a
  // default ReceivedSample keeps back() off an empty vector.
  ReceivedSample SendOne(const SampleSpec& spec) {
    size_t before = sink->SampleCount();
    EXPECT_EQ(source->Send(spec), S_OK);
    auto samples = sink->Samples();
    EXPECT_EQ(samples.size(), before + 1);
    return samples.empty() ? ReceivedSample{} : samples.back();
  }

  ComPtr<ITimeOffsetFilter> control;
};

// One sample in and what must come out. Times are in 100 ns units and lengths in bytes; keptFrom +
// outLength must not exceed length, because the test takes that range from the payload it sent.
struct ShiftCase {
  const char* name;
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
CMediaType NotWaveFormat() {
  CMediaType mt = PcmType(44100, 2);
  // Only the format type changes; the WAVEFORMATEX bytes stay in the block, so a filter that read
  // them without checking the type would cut instead of emptying.
  mt.SetFormatType(&FORMAT_None);
  return mt;
}
CMediaType ShortFormatBlock() {
  CMediaType mt = PcmType(44100, 2);
  // The average byte rate and the block alignment, which a cut is computed from, lie beyond these
  // 8 bytes.
  mt.ReallocFormatBuffer(8);  // tag, channels and rate, then nothing
  return mt;
}

// A cut turns the time before zero into bytes, rounds down to whole blocks, and takes the new stop
// from the bytes left. In the second row the start becomes -123457, which at 176400 bytes per
// second is 2177 bytes, or 2176 in blocks of 4. The remaining 15464 bytes last 876643 units, hence
// that stop and not the merely shifted 876543. Emptied samples keep their shifted times and gain
// the preroll flag.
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
    // A new chain for each row, so neither an offset nor a media type carries over from the row
    // before.
    TimeOffsetGraph g(c.type());
    g.Run();
    ASSERT_EQ(g.control->SetTimeOffset(c.offset), S_OK);
    SampleSpec spec;
    spec.payload = Ramp(c.length);
    spec.start = c.start;
    spec.stop = c.stop;
    // Sent as false, so a preroll flag on the received sample can only have been set on the way.
    spec.preroll = false;
    // Both flags must survive in every row, also where the payload is cut or emptied.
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
    // The expected bytes come from the payload as sent; an outLength of 0 gives an empty range,
    // which an emptied sample must match.
    std::vector<uint8_t> kept(spec.payload.begin() + static_cast<long>(c.keptFrom),
                              spec.payload.begin() + static_cast<long>(c.keptFrom + c.outLength));
    EXPECT_EQ(r.payload, kept);
  }
  // Holds only once every object of the module is released; each chain has gone at the end of its
  // pass through the loop.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(TimeOffset, SampleWithoutTimesPassesUnchanged) {
  TimeOffsetGraph g(Stereo44());
  g.Run();
  g.control->SetTimeOffset(-5000000);
  SampleSpec spec;
  spec.payload = Ramp(400);
  // Without a start there is nothing to shift or to measure a cut from. The offset of half a
  // second, far longer than these 400 bytes last, must leave the payload and the flags alone.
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
  // 40 bytes are 10 blocks, which at 44100 per second last 2267 whole units.
  spec.stop = 1002267;
  // Before any call to SetTimeOffset the offset is zero.
  EXPECT_EQ(g.SendOne(spec).start, 1000000);
  // Set while the chain runs; the same spec sent again now comes out 250000 later at both ends.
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
  // The spec holds a pointer, so pcm has to live until the sample is sent.
  spec.attachedType = &pcm;
  ReceivedSample r = g.SendOne(spec);
  // The start becomes -500000, that is 50 ms or 8820 bytes of this PCM; judged as video the sample
  // would have arrived with length 0.
  EXPECT_EQ(r.actualLength, 8820);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.stop, 500000);
  EXPECT_TRUE(r.hasType);
  // The next sample, with no type of its own, is still judged as PCM.
  spec.attachedType = nullptr;
  // The filter keeps the last attached type as its current one, so a sample's outcome depends on
  // those sent before it.
  r = g.SendOne(spec);
  EXPECT_EQ(r.actualLength, 8820);
}

TEST(TimeOffset, AttachedByteStreamTypeEndsTheStream) {
  TimeOffsetGraph g(Stereo44());
  g.Run();
  CMediaType stream;
  stream.SetType(&MEDIATYPE_Stream);
  stream.SetSubtype(&MEDIASUBTYPE_WAVE);
  stream.SetFormatType(&FORMAT_None);
  SampleSpec spec;
  spec.payload = Ramp(400);
  spec.attachedType = &stream;
  // The refusal goes both ways: the source gets the error from its delivery, and the sink gets no
  // sample but exactly one end of stream.
  EXPECT_EQ(g.source->Send(spec), VFW_E_INVALIDMEDIATYPE);
  EXPECT_EQ(g.sink->SampleCount(), 0u);
  EXPECT_EQ(g.sink->EndOfStreamCount(), 1);
}

TEST(TimeOffset, HostileTimesAndRatesGiveAnEmptySample) {
  // (-start) x nAvgBytesPerSec far beyond 64 bits: every byte lies before zero.
  CMediaType mt = PcmType(44100, 2);
  reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nAvgBytesPerSec = 0xFFFFFFFFu;
  TimeOffsetGraph g(mt);
  g.Run();
  // The minimum has no positive counterpart in 64 bits, so negating it overflows. Even the mildest
  // offset, 3000 s, gives 3e10 x 4294967295, about 1.3e20, where 64 bits unsigned end near 1.8e19.
  // A wrapped product could pass for a small byte count and leave data in the sample.
  for (REFERENCE_TIME offset : {std::numeric_limits<REFERENCE_TIME>::min(), REFERENCE_TIME(-4000000000000000000LL),
                                REFERENCE_TIME(-30000000000LL)}) {
    g.control->SetTimeOffset(offset);
    SampleSpec spec;
    spec.payload = Ramp(4000);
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
    // This scope releases every pointer to the filter and its pins before the module is asked
    // whether it can unload.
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
    // The caller of GetPages owns the array and frees it.
    CoTaskMemFree(list.pElems);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(unknown.As(IID_IBaseFilter, &filter), S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.ReleaseAndGetAddressOf()), S_OK);
    IPin* fetchedPins[3] = {};
    ULONG fetched = 0;
    // Asking for three where two exist must give S_FALSE; S_OK would mean a third pin.
    EXPECT_EQ(pins->Next(3, fetchedPins, &fetched), S_FALSE);
    std::vector<ComPtr<IPin>> pin;
    // Adopted before the count is asserted, so that a failing assertion, which returns at once,
    // still releases the pins.
    for (ULONG i = 0; i < fetched && i < 3; ++i) pin.push_back(ComPtr<IPin>::Adopt(fetchedPins[i]));
    ASSERT_EQ(fetched, 2u);
    PIN_INFO info[2];
    for (int i = 0; i < 2; ++i) {
      pin[i]->QueryPinInfo(&info[i]);
      // QueryPinInfo returns the owning filter with a reference added; adopting it gives that
      // reference back.
      auto owner = ComPtr<IBaseFilter>::Adopt(info[i].pFilter);
    }
    EXPECT_STREQ(info[0].achName, L"Input");
    EXPECT_EQ(info[0].dir, PINDIR_INPUT);
    EXPECT_STREQ(info[1].achName, L"Output");
    EXPECT_EQ(info[1].dir, PINDIR_OUTPUT);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

// ---- Types on both sides of the in-place filter

namespace {

// {30323449-0000-0010-8000-00AA00389B71}: 'I420', the same planes as YV12 with U and V swapped.
const GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Takes a 16 x 16 YV12 type and relabels it, which works because both subtypes need 384 bytes for
// such a picture. biCompression has to follow the subtype, or the format block would contradict
// it.
CMediaType Picture(const GUID& subtype) {
  CMediaType mt = VideoType(MEDIASUBTYPE_YV12, 16, 16, 400000);
  mt.SetSubtype(&subtype);
  reinterpret_cast<VIDEOINFOHEADER*>(mt.Format())->bmiHeader.biCompression = subtype.Data1;
  return mt;
}

// Gives GUID_NULL for an unconnected pin, which the tests use to assert that a connection was
// refused.
GUID SubtypeOf(IPin* pin) {
  CMediaType mt;
  if (pin->ConnectionMediaType(&mt) != S_OK) return GUID_NULL;
  return mt.subtype;
}

// Source -> TimeOffset -> sink, each added to the platform's graph (or, outside a graph, only
// created); the source offers I420 first and, when it can switch, YV12 after it.
struct InPlaceChain {
  // Builds the three filters but connects nothing: a test calls ConnectInput, then ConnectOutput.
  // What the source also offers and what the sink takes are fixed here, before any negotiation.
  InPlaceChain(bool sourceSwitches, std::vector<GUID> sinkTakes, bool inGraph) : inGraph(inGraph) {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(Picture(kSubtypeI420)));
    if (sourceSwitches) source->alsoOffered.push_back(Picture(MEDIASUBTYPE_YV12));
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    sink->acceptType = [takes = std::move(sinkTakes)](const CMediaType& mt) {
      for (const GUID& g : takes)
        if (mt.subtype == g) return true;
      return false;
    };
    EXPECT_EQ(CreateBesideExe(CLSID_MivoTimeOffset, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    in = FindPin(filter.Get(), PINDIR_INPUT, true);
    out = FindPin(filter.Get(), PINDIR_OUTPUT, true);
    if (inGraph) {
      EXPECT_EQ(graph.Create(), S_OK);
      EXPECT_EQ(graph.Add(source.Get(), L"source"), S_OK);
      EXPECT_EQ(graph.Add(filter.Get(), L"offset"), S_OK);
      EXPECT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
    }
  }
  ~InPlaceChain() {
    // Pins refuse to disconnect while their filter is active.
    Stop();
    // Disconnect clears only the pin it is called on, so each connection is undone at both ends,
    // the peer first while it can still be found.
    for (IPin* pin : {source->OutputPin(), out.Get()}) {
      ComPtr<IPin> peer;
      if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) == S_OK) peer->Disconnect();
      pin->Disconnect();
    }
    in.Reset();
    out.Reset();
    graph.Release();
  }
  HRESULT ConnectInput(const CMediaType& mt) {
    return inGraph ? graph.graph->ConnectDirect(source->OutputPin(), in.Get(), &mt)
                   : source->OutputPin()->Connect(in.Get(), &mt);
  }
  // A null mt leaves the type to the pins' own negotiation. The intelligent path ignores mt and
  // needs inGraph, since without it no graph manager was created.
  HRESULT ConnectOutput(const AM_MEDIA_TYPE* mt, bool intelligent = false) {
    if (intelligent) return graph.graph->Connect(out.Get(), sink->InputPin());
    return inGraph ? graph.graph->ConnectDirect(out.Get(), sink->InputPin(), mt) : out->Connect(sink->InputPin(), mt);
  }
  // Parts source and filter only; the output stays connected under its type, the state in which an
  // input reconnection is tested.
  HRESULT DisconnectInput() {
    HRESULT hr = inGraph ? graph.graph->Disconnect(source->OutputPin()) : source->OutputPin()->Disconnect();
    if (SUCCEEDED(hr)) hr = inGraph ? graph.graph->Disconnect(in.Get()) : in->Disconnect();
    return hr;
  }
  HRESULT Pause() {
    if (inGraph) return graph.control->Pause();
    // Downstream first, so each receiver is ready before the filter that feeds it starts.
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(sink.Get()), filter.Get(), source->Filter()}) {
      HRESULT hr = f->Pause();
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  void Stop() {
    if (inGraph) {
      if (graph.control) graph.control->Stop();
      return;
    }
    for (IBaseFilter* f : {static_cast<IBaseFilter*>(sink.Get()), filter.Get(), source->Filter()}) f->Stop();
  }
  // Every pin along the chain carries subtype, and a sample reaches the sink under it.
  void ExpectOneTypeThroughout(const GUID& subtype) {
    EXPECT_EQ(SubtypeOf(source->OutputPin()), subtype);
    EXPECT_EQ(SubtypeOf(in.Get()), subtype);
    EXPECT_EQ(SubtypeOf(out.Get()), subtype);
    EXPECT_EQ(SubtypeOf(sink->InputPin()), subtype);
    CMediaType mtIn, mtOut;
    ASSERT_EQ(in->ConnectionMediaType(&mtIn), S_OK);
    ASSERT_EQ(out->ConnectionMediaType(&mtOut), S_OK);
    EXPECT_TRUE(mtIn == mtOut) << "the input's and the output's types, format blocks included";
    // A failed assertion returns from this method only, with the chain perhaps still paused; the
    // destructor stops it.
    ASSERT_EQ(Pause(), S_OK);
    SampleSpec spec;
    // 256 bytes of Y and twice 64 of U and V make a whole 16 x 16 picture. With the offset still
    // zero and the start at zero, it must arrive whole.
    spec.payload = Ramp(384);
    spec.start = 0;
    spec.stop = 400000;
    EXPECT_EQ(source->Send(spec), S_OK);
    // Counts since the sink was created, so this method works once per chain.
    ASSERT_EQ(sink->SampleCount(), 1u);
    EXPECT_EQ(sink->Samples()[0].payload, spec.payload);
    Stop();
  }

  // Declared first and so destroyed last, after all the interface pointers below it.
  ComInit com;
  bool inGraph;
  Graph graph;
  ComPtr<CTestSource> source;
  ComPtr<CTestSink> sink;
  ComPtr<IBaseFilter> filter;
  ComPtr<IPin> in, out;
};

struct OutputTypeCase {
  const char* name;
  bool sourceSwitches;
  bool inGraph;
  bool intelligent;  // IGraphBuilder::Connect rather than a direct connection
  bool typeGiven;    // YV12 given to the output's connection; else none
  HRESULT expected;  // S_OK: both sides end up YV12; a failure: the output stays unconnected
};

// The failure depends on who chose the type: with none given, the pins run out of candidates
// (VFW_E_NO_ACCEPTABLE_TYPES); with YV12 given, that one type is turned down
// (VFW_E_TYPE_NOT_ACCEPTED).
const OutputTypeCase kOutputTypeCases[] = {
    {"upstream switches: the input reconnects (graph, no type)", true, true, false, false, S_OK},
    {"upstream switches: the input reconnects (graph, YV12 given)", true, true, false, true, S_OK},
    {"upstream switches: the input reconnects (intelligent connect)", true, true, true, false, S_OK},
    {"upstream switches: the input reconnects (pins outside a graph)", true, false, false, false, S_OK},
    {"upstream cannot switch: refused (graph, no type)", false, true, false, false, VFW_E_NO_ACCEPTABLE_TYPES},
    {"upstream cannot switch: refused (graph, YV12 given)", false, true, false, true, VFW_E_TYPE_NOT_ACCEPTED},
    {"upstream cannot switch: refused (pins outside a graph)", false, false, false, true, VFW_E_TYPE_NOT_ACCEPTED},
};

}  // namespace

// Upstream delivers I420, downstream takes only YV12: the output connects as YV12 only with the
// input reconnected as YV12 too, never with I420 bytes going out labelled YV12.
TEST(TimeOffset, OutputTypeOtherThanTheInputsReconnectsTheInputOrIsRefused) {
  for (const OutputTypeCase& c : kOutputTypeCases) {
    SCOPED_TRACE(c.name);
    InPlaceChain chain(c.sourceSwitches, {MEDIASUBTYPE_YV12}, c.inGraph);
    ASSERT_EQ(chain.ConnectInput(Picture(kSubtypeI420)), S_OK);
    CMediaType yv12 = Picture(MEDIASUBTYPE_YV12);
    EXPECT_EQ(chain.ConnectOutput(c.typeGiven ? &yv12 : nullptr, c.intelligent), c.expected);
    if (c.expected == S_OK) {
      chain.ExpectOneTypeThroughout(MEDIASUBTYPE_YV12);
    } else {
      // A refused output must not disturb the input, which keeps the I420 connection it had.
      EXPECT_EQ(SubtypeOf(chain.in.Get()), kSubtypeI420);
      EXPECT_EQ(SubtypeOf(chain.out.Get()), GUID_NULL) << "the output stays unconnected";
    }
  }
}

// With the output connected, the input reconnects under another type: the output follows when
// downstream takes the type, else the input's connection is refused; the sides never disagree.
TEST(TimeOffset, InputReconnectedUnderAnotherTypeTakesTheOutputAlong) {
  struct Case {
    const char* name;
    std::vector<GUID> sinkTakes;
    bool inGraph;
    HRESULT expected;
  };
  const Case cases[] = {
      {"downstream takes it: the output reconnects (graph)", {MEDIASUBTYPE_YV12, kSubtypeI420}, true, S_OK},
      {"downstream takes it: the output reconnects (pins outside a graph)",
       {MEDIASUBTYPE_YV12, kSubtypeI420},
       false,
       S_OK},
      {"downstream refuses it: the input is refused", {MEDIASUBTYPE_YV12}, true, VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlaceChain chain(true, c.sinkTakes, c.inGraph);
    CMediaType yv12 = Picture(MEDIASUBTYPE_YV12);
    ASSERT_EQ(chain.ConnectInput(yv12), S_OK);
    // No type is given, so the output settles on the input's YV12, as the next assertion confirms.
    ASSERT_EQ(chain.ConnectOutput(nullptr), S_OK);
    ASSERT_EQ(SubtypeOf(chain.out.Get()), MEDIASUBTYPE_YV12);
    ASSERT_EQ(chain.DisconnectInput(), S_OK);
    const HRESULT hr = chain.ConnectInput(Picture(kSubtypeI420));
    if (c.expected == S_OK) {
      EXPECT_EQ(hr, S_OK);
      chain.ExpectOneTypeThroughout(kSubtypeI420);
    } else {
      // Any failure code will do here; expected only selects the branch.
      EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
      EXPECT_EQ(SubtypeOf(chain.in.Get()), GUID_NULL) << "the input stays unconnected";
      EXPECT_EQ(SubtypeOf(chain.out.Get()), MEDIASUBTYPE_YV12);
      // The refusal must leave the chain usable: the old type connects again and streams.
      ASSERT_EQ(chain.ConnectInput(yv12), S_OK);
      chain.ExpectOneTypeThroughout(MEDIASUBTYPE_YV12);
    }
  }
}

namespace {

// A graph manager that reconnects later, on a thread of its own, as the platform's may: ReconnectEx
// only records the request; RunPending then carries it out. Nothing else is implemented.
class CDeferringGraph : public CStubFilterGraph {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2) {
      *ppv = static_cast<IFilterGraph2*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Copies the type, since the caller's need not outlive the call; pmt must not be null. A second
  // request before RunPending replaces the first, though requests counts both.
  STDMETHODIMP ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* pmt) override {
    m_pending = ComPtr<IPin>(pin);
    m_type = *pmt;
    ++requests;
    return S_OK;
  }

  // The reconnection as the graph's thread makes it: both ends apart, then joined under the type.
  HRESULT RunPending() {
    if (!m_pending) return S_FALSE;
    // Taken out before reconnecting, so a request made during the Connect below stays pending for
    // a later run.
    ComPtr<IPin> pin = std::move(m_pending);
    ComPtr<IPin> peer;
    // The peer has to be read now; once the pins are parted nothing leads to it.
    HRESULT hr = pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    PIN_DIRECTION dir = PINDIR_INPUT;
    pin->QueryDirection(&dir);
    // Connect is called on the output pin, whichever end the request named. For the filter's input
    // that is the source's pin.
    IPin* connector = dir == PINDIR_OUTPUT ? pin.Get() : peer.Get();
    IPin* receiver = dir == PINDIR_OUTPUT ? peer.Get() : pin.Get();
    connector->Disconnect();
    receiver->Disconnect();
    return connector->Connect(receiver, &m_type);
  }

  int requests = 0;

 private:
  ComPtr<IPin> m_pending;
  CMediaType m_type;
};

}  // namespace

// Where the graph manager reconnects the input after the output's connection has returned, the
// filter refuses to stream until both pins carry one type, and then streams under it.
TEST(TimeOffset, ReconnectionLeftToTheGraphsOwnThreadStreamsOnlyOnceDone) {
  // Built outside a graph, so that the filter alone can join the deferring one.
  InPlaceChain chain(true, {MEDIASUBTYPE_YV12}, false);
  CDeferringGraph graph;
  ASSERT_EQ(chain.filter->JoinFilterGraph(&graph, L"offset"), S_OK);
  ASSERT_EQ(chain.ConnectInput(Picture(kSubtypeI420)), S_OK);
  ASSERT_EQ(chain.ConnectOutput(nullptr), S_OK);
  // The output has connected although the input is still I420; the switch exists only as this
  // recorded request.
  EXPECT_EQ(graph.requests, 1);
  EXPECT_EQ(SubtypeOf(chain.in.Get()), kSubtypeI420);
  EXPECT_EQ(SubtypeOf(chain.out.Get()), MEDIASUBTYPE_YV12);

  // Not yet reconnected: nothing may stream under the output's label.
  EXPECT_EQ(chain.filter->Pause(), VFW_E_TYPE_NOT_ACCEPTED);
  // Starts as another state, so State_Stopped can only come from the call.
  FILTER_STATE state = State_Running;
  EXPECT_EQ(chain.filter->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(chain.sink->SampleCount(), 0u);

  EXPECT_EQ(graph.RunPending(), S_OK);
  EXPECT_EQ(graph.requests, 1) << "the input's reconnection asks for nothing more";
  chain.ExpectOneTypeThroughout(MEDIASUBTYPE_YV12);
  chain.Stop();
  // The graph is declared after the chain and destroyed before it, so the filter has to leave it
  // here.
  EXPECT_EQ(chain.filter->JoinFilterGraph(nullptr, nullptr), S_OK);
}
