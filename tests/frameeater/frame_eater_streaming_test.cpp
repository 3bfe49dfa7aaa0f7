// Mivo VideoFrameEater from mivo.ax between our source and sink in the platform's graph manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <mivo/ivideoframeeater.h>

#include "filter_chain.h"
#include "hand_sample.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr REFERENCE_TIME k30fps = 333333;  // 10 000 000 / 30, truncated

// Frame contents that depend on the seed, so neighbouring frames differ. The i / 253 term breaks
// the repetition every 256 bytes, so data copied from a wrong offset shows as well.
std::vector<uint8_t> Frame(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + seed * 101 + i / 253);
  return v;
}

// A source, the frame eater and a sink, connected on construction but not yet running. Tests set
// the rate and the compensation first, then call Run, then send frames one at a time and look at
// the copies each one produced.
class FrameEaterGraph : public FilterChain {
 public:
  // A frame has 32 x 16 x 2 = 1024 bytes, so the default buffers hold it with much to spare. A
  // test that compares buffer sizes passes its own.
  explicit FrameEaterGraph(long bufferSize = 65536)
      : FilterChain(VideoType(MEDIASUBTYPE_YUY2, 32, 16, k30fps), CLSID_MivoVideoFrameEater, 4, bufferSize) {
    EXPECT_EQ(filter.As(IID_IVideoFrameEater, &control), S_OK);
    Connect(L"eater");
  }

  // Sends one frame; returns the copies it produced.
  std::vector<ReceivedSample> Send(SampleSpec spec, HRESULT expected = S_OK) {
    // The sink keeps everything it receives, so the new copies are those past the old count. This
    // relies on delivery being finished when the source's Send returns.
    const size_t before = sink->SampleCount();
    // A frame without a payload gets one derived from its start time; a test that sends its own
    // bytes keeps them.
    if (spec.payload.empty()) spec.payload = Frame(1024, static_cast<int>(spec.start / 1000));
    EXPECT_EQ(source->Send(spec), expected);
    auto all = sink->Samples();
    return std::vector<ReceivedSample>(all.begin() + static_cast<long>(before), all.end());
  }
  std::vector<ReceivedSample> SendAt(REFERENCE_TIME start, REFERENCE_TIME duration) {
    SampleSpec spec;
    spec.start = start;
    spec.stop = start + duration;
    return Send(spec);
  }

  ComPtr<IVideoFrameEater> control;
};

// One stream of evenly spaced frames and the number of copies expected for each of them, in order.
struct PacingCase {
  const char* name;
  double rate;
  REFERENCE_TIME inputSpacing;
  std::vector<int> copies;  // per input frame
};

// The counts follow from the periods since the first frame and the copies already sent. At 15 fps
// the fourth frame lies 1.5 periods in with three copies out and is dropped, while the fifth, at
// 2.0 with still three out, goes. At 25 fps the eighth lies 7 x 333667 / 400000 = 5.84 periods in
// with seven out and is dropped. At 30 fps the third lies 4 periods in with two out and goes
// twice.
const PacingCase kPacingCases[] = {
    {"30 fps to 15: every second frame dropped after the third", 15.0, k30fps, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0}},
    {"15 fps to 30: every frame twice after the second", 30.0, 666666, {1, 1, 2, 2, 2, 2}},
    {"29.97 fps to 25: the eighth frame dropped", 25.0, 333667, {1, 1, 1, 1, 1, 1, 1, 0, 1}},
};

}  // namespace

TEST(FrameEater, NeverCopiesMoreThanEitherBufferHolds) {
  FrameEaterGraph g;  // output buffers of 65536 bytes, as upstream's
  g.Run();
  // Samples are handed straight to the input pin, because only a hand-made sample can claim a
  // length that disagrees with its buffer.
  ComPtr<IMemInputPin> mem;
  {
    ComPtr<IPin> in;
    ASSERT_EQ(g.filter->FindPin(L"XForm In", in.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(in.As(IID_IMemInputPin, &mem), S_OK);
  }
  // size is what the buffer really holds and actual the length the sample claims. Claims beyond
  // either buffer or below zero are refused, while zero is a valid length and is delivered as an
  // empty frame.
  struct Case {
    const char* name;
    long size, actual;
    HRESULT expected;
  };
  const Case cases[] = {
      {"an honest frame", 1024, 1024, S_OK},
      {"more data claimed than its own buffer", 1024, 5000, VFW_E_BUFFER_OVERFLOW},
      {"a frame larger than the output buffers", 70000, 70000, VFW_E_BUFFER_OVERFLOW},
      {"a negative length", 1024, -1, VFW_E_BUFFER_OVERFLOW},
      {"an empty frame", 1024, 0, S_OK},
  };
  REFERENCE_TIME start = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = g.sink->SampleCount();
    std::vector<BYTE> buffer(static_cast<size_t>(c.size), 0x5A);
    CHandSample sample(buffer.data(), c.size, c.actual, start, start + 333667);
    EXPECT_EQ(mem->Receive(&sample), c.expected);
    // The sample lives on the stack, so a reference kept by the filter would outlive the object.
    EXPECT_EQ(sample.refs, 1) << "a reference kept";
    const auto all = g.sink->Samples();
    // A refused frame must not reach the sink at all, not even cut short.
    ASSERT_EQ(all.size(), before + (c.expected == S_OK ? 1 : 0));
    if (c.expected == S_OK) {
      EXPECT_EQ(all.back().actualLength, c.actual);
      EXPECT_EQ(all.back().payload, std::vector<uint8_t>(static_cast<size_t>(c.actual), 0x5A));
    }
    // One period at the default rate of 29.97. The time also moves on after a refused frame, and
    // the last case still expects a single copy four periods after the first, so the refused
    // frames have counted in the schedule.
    start += 333667;
  }
}

TEST(FrameEater, DropsAndRepeatsFramesWithCopiesOneFrameApart) {
  for (const PacingCase& c : kPacingCases) {
    SCOPED_TRACE(c.name);
    FrameEaterGraph g;
    ASSERT_EQ(g.control->SetFrameRate(c.rate), S_OK);
    g.Run();
    // The period cut to whole units, as the copies are spaced: 666666 at 15 fps, 333333 at 30 and
    // 400000 at 25.
    const REFERENCE_TIME d = static_cast<REFERENCE_TIME>(10000000.0 / c.rate);
    const REFERENCE_TIME origin = 50000000;  // pacing counts from the first frame, wherever it starts
    for (size_t i = 0; i < c.copies.size(); ++i) {
      SCOPED_TRACE(i);
      SampleSpec spec;
      spec.start = origin + static_cast<REFERENCE_TIME>(i) * c.inputSpacing;
      spec.stop = spec.start + c.inputSpacing;
      spec.payload = Frame(1024, static_cast<int>(i));
      auto out = g.Send(spec);
      ASSERT_EQ(out.size(), static_cast<size_t>(c.copies[i]));
      for (size_t k = 0; k < out.size(); ++k) {
        // Copy k is moved by k periods at both ends, so it keeps the input's duration. At 30 fps
        // the second copy of a 666666 long frame starts 333333 later and overlaps the first.
        EXPECT_EQ(out[k].start, spec.start + static_cast<REFERENCE_TIME>(k) * d);
        EXPECT_EQ(out[k].stop, spec.stop + static_cast<REFERENCE_TIME>(k) * d);
        EXPECT_EQ(out[k].payload, spec.payload);
      }
    }
  }
}

TEST(FrameEater, RepeatsAt2997AreSpaced333667AndCappedAtThirty) {
  FrameEaterGraph g;  // default rate 29.97
  g.Run();
  // A negative start is a valid time and becomes the origin like any other.
  ASSERT_EQ(g.SendAt(-10000000, 333667).size(), 1u);  // the origin, one second before zero
  // One second after the origin: 28.97 periods late, so 29 copies (rounded half up).
  auto out = g.SendAt(0, 666666);
  ASSERT_EQ(out.size(), 29u);
  for (size_t k = 0; k < out.size(); ++k) {
    EXPECT_EQ(out[k].start, static_cast<REFERENCE_TIME>(k) * 333667);
    EXPECT_EQ(out[k].stop, 666666 + static_cast<REFERENCE_TIME>(k) * 333667) << "a copy keeps the input's duration";
    EXPECT_EQ(out[k].timeResult, S_OK);
  }
  // A jump far ahead yields the cap, not the whole backlog.
  out = g.SendAt(1000000000, 333667);
  // The frame lies 101 seconds after the origin, some 3000 periods, of which only 30 are filled,
  // so one jump cannot flood the downstream filter.
  ASSERT_EQ(out.size(), 30u);
  EXPECT_EQ(out.back().start, 1000000000 + 29 * 333667);
}

TEST(FrameEater, DiscontinuityOnTheFirstCopyOnlyPrerollOnAllEveryCopyASyncPoint) {
  FrameEaterGraph g;
  ASSERT_EQ(g.control->SetFrameRate(30.0), S_OK);
  g.Run();
  // The first frame carries every flag and goes out once, which shows the flags passing through
  // before repeats come into play.
  SampleSpec first;
  first.start = 0;
  first.stop = k30fps;
  first.syncPoint = true;
  first.discontinuity = true;
  first.preroll = true;
  auto out = g.Send(first);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].discontinuity);
  EXPECT_TRUE(out[0].preroll);
  EXPECT_TRUE(out[0].syncPoint);

  SampleSpec late;  // four frames on: three copies
  // The start is 1333333, or 3.999999 periods at 30 fps. Less the one copy already out this leaves
  // 2.999999, which rounds to three.
  late.start = 4 * k30fps + 1;
  late.stop = late.start + k30fps;
  late.syncPoint = false;
  late.discontinuity = true;
  late.preroll = true;
  out = g.Send(late);
  ASSERT_EQ(out.size(), 3u);
  for (size_t k = 0; k < out.size(); ++k) {
    SCOPED_TRACE(k);
    // Only the first copy follows the gap in the stream; the repeats continue from it and must not
    // announce another.
    EXPECT_EQ(out[k].discontinuity, k == 0);
    EXPECT_TRUE(out[k].preroll);
    EXPECT_TRUE(out[k].syncPoint) << "whatever the input said";
    // The copies carry no media type, as the format has not changed.
    EXPECT_FALSE(out[k].hasType);
  }

  SampleSpec plain;  // no flags: none invented but the sync point
  // Five periods in with four copies out, so this frame is due exactly once.
  plain.start = 5 * k30fps + 1;
  plain.stop = plain.start + k30fps;
  plain.syncPoint = false;
  out = g.Send(plain);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FALSE(out[0].discontinuity);
  EXPECT_FALSE(out[0].preroll);
  EXPECT_TRUE(out[0].syncPoint);
}

TEST(FrameEater, WithoutCompensationEveryFrameGoesOnceWithItsOwnTimes) {
  FrameEaterGraph g;
  ASSERT_EQ(g.control->SetFrameRate(15.0), S_OK);
  ASSERT_EQ(g.control->SetCompensate(FALSE), S_OK);
  g.Run();
  // At 15 fps with compensation these would bring drops at 30 fps spacing and repeats at the jump
  // to ten seconds. The last start goes back in time and must pass as well.
  const REFERENCE_TIME starts[] = {0, k30fps, 2 * k30fps, 3 * k30fps, 4 * k30fps, 100000000, 100000001, 5};
  for (REFERENCE_TIME start : starts) {
    SCOPED_TRACE(start);
    auto out = g.SendAt(start, 123);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].start, start);
    EXPECT_EQ(out[0].stop, start + 123);
  }
}

TEST(FrameEater, UnusableRatesPassEveryFrameOnceWithItsOwnTimes) {
  // Rates without a usable period. At 1e8 the period would be 0.1 of a 100 ns unit, which is zero
  // when cut to whole units.
  const double rates[] = {0.0,
                          -25.0,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e8};
  for (double rate : rates) {
    SCOPED_TRACE(rate);
    FrameEaterGraph g;
    // The setter accepts any rate, so it is the streaming side that has to cope with a bad one.
    ASSERT_EQ(g.control->SetFrameRate(rate), S_OK);
    g.Run();
    const REFERENCE_TIME starts[] = {0, 1, 2, 100000000, 5, 200000000};  // jumps either way
    for (REFERENCE_TIME start : starts) {
      auto out = g.SendAt(start, k30fps);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].start, start);
      EXPECT_EQ(out[0].stop, start + k30fps);
    }
    // A usable rate again paces from the next frame.
    ASSERT_EQ(g.control->SetFrameRate(30.0), S_OK);
    // The first frame after the change becomes the origin and goes once despite the jump. The
    // three copies of the next one show that pacing is really on again and frames are no longer
    // just passed through.
    EXPECT_EQ(g.SendAt(300000000, k30fps).size(), 1u);
    EXPECT_EQ(g.SendAt(300000000 + 4 * k30fps + 1, k30fps).size(), 3u);
  }
}

TEST(FrameEater, SampleWithoutTimesFailsWithItsCodeAndLeavesThePacerArmed) {
  FrameEaterGraph g;
  ASSERT_EQ(g.control->SetFrameRate(30.0), S_OK);
  g.Run();
  SampleSpec untimed;
  // The schedule needs a start time, so this frame cannot be placed. Its error has to travel back
  // to the sender, and nothing may be delivered.
  untimed.hasTime = false;
  EXPECT_TRUE(g.Send(untimed, VFW_E_SAMPLE_TIME_NOT_SET).empty());
  // Still armed: this frame becomes the origin and goes once, however far from zero it lies.
  auto out = g.SendAt(100000000, k30fps);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, 100000000);
  // Mid-run, the schedule is untouched by another one.
  EXPECT_TRUE(g.Send(untimed, VFW_E_SAMPLE_TIME_NOT_SET).empty());
  // Three copies tell the possibilities apart: a re-armed schedule would give one, and an untimed
  // frame counted as sent would leave two.
  EXPECT_EQ(g.SendAt(100000000 + 4 * k30fps + 1, k30fps).size(), 3u);

  // A start time without a stop time is enough.
  SampleSpec noStop;
  // Four copies are out and this start lies five periods after the origin, so one more is due.
  noStop.start = 100000000 + 5 * k30fps + 1;
  noStop.hasStop = false;
  out = g.Send(noStop);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, noStop.start);
}

TEST(FrameEater, EveryRunAndEverySettingChangeStartsANewSchedule) {
  FrameEaterGraph g;
  ASSERT_EQ(g.control->SetFrameRate(30.0), S_OK);
  g.Run();
  // Four frames at the matching rate leave a running schedule behind, which the change of rate
  // then has to discard.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(g.SendAt(i * k30fps, k30fps).size(), 1u);

  // At 25 from the next frame on, with 30 fps input: the eighth frame after the change is dropped.
  ASSERT_EQ(g.control->SetFrameRate(25.0), S_OK);
  // Frame j = 7 lies 7 x 333333 / 400000 = 5.83 periods after the new origin with seven copies
  // out, so it is dropped; the next, at 6.67 periods, goes.
  const int expected[] = {1, 1, 1, 1, 1, 1, 1, 0, 1};
  for (int j = 0; j < 9; ++j) {
    SCOPED_TRACE(j);
    const REFERENCE_TIME start = (4 + j) * k30fps;
    auto out = g.SendAt(start, k30fps);
    ASSERT_EQ(out.size(), static_cast<size_t>(expected[j]));
    if (!out.empty()) {
      EXPECT_EQ(out[0].start, start);
    }
  }

  // SetCompensate re-arms as well, even with the same value.
  ASSERT_EQ(g.control->SetCompensate(TRUE), S_OK);
  // The jump is far beyond the running schedule and would bring repeats if the setter had not
  // re-armed it.
  EXPECT_EQ(g.SendAt(500000000, k30fps).size(), 1u);

  // So does a new run: its first frame is the origin again.
  ASSERT_EQ(g.graph.control->Stop(), S_OK);
  g.Run();
  // Zero lies before the times of the previous run, so an old origin would misplace this frame.
  // The next one shows that the new schedule carries on normally.
  EXPECT_EQ(g.SendAt(0, k30fps).size(), 1u);
  EXPECT_EQ(g.SendAt(k30fps, k30fps).size(), 1u);
}

TEST(FrameEater, ControlInterfaceResults) {
  FrameEaterGraph g;
  IVideoFrameEater* c = g.control.Get();
  ASSERT_NE(c, nullptr);
  double rate = 0;
  EXPECT_EQ(c->GetFrameRate(&rate), S_OK);
  EXPECT_EQ(rate, 29.97);
  BOOL on = 7;
  EXPECT_EQ(c->GetCompensate(&on), S_OK);
  EXPECT_EQ(on, TRUE);

  // The setter neither checks nor clamps, so each value comes back exactly as it went in, even
  // those the streaming side cannot use.
  const double stored[] = {12.5, 0.0, -3.0, std::numeric_limits<double>::infinity(), 1e300};
  for (double r : stored) {
    EXPECT_EQ(c->SetFrameRate(r), S_OK);
    EXPECT_EQ(c->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(rate, r);
  }
  // NaN is unequal even to itself, so it cannot go through the loop above and is tested with
  // isnan.
  EXPECT_EQ(c->SetFrameRate(std::numeric_limits<double>::quiet_NaN()), S_OK);
  EXPECT_EQ(c->GetFrameRate(&rate), S_OK);
  EXPECT_TRUE(std::isnan(rate));

  EXPECT_EQ(c->SetCompensate(5), S_OK);
  EXPECT_EQ(c->GetCompensate(&on), S_OK);
  EXPECT_EQ(on, 5) << "stored unchanged";
  EXPECT_EQ(c->SetCompensate(FALSE), S_OK);
  EXPECT_EQ(c->GetCompensate(&on), S_OK);
  EXPECT_EQ(on, FALSE);

  // The first reserved getter writes zero over the start value. The second only checks its
  // pointer, and the pattern shows that it leaves the caller's buffer alone.
  double reserved = 42.0;
  EXPECT_EQ(c->GetReserved1(&reserved), S_OK);
  EXPECT_EQ(reserved, 0.0);
  unsigned char untouched[16];
  memset(untouched, 0xA5, sizeof(untouched));
  EXPECT_EQ(c->GetReserved2(untouched), S_OK);
  for (unsigned char b : untouched) EXPECT_EQ(b, 0xA5);

  EXPECT_EQ(c->GetFrameRate(nullptr), E_POINTER);
  EXPECT_EQ(c->GetReserved1(nullptr), E_POINTER);
  EXPECT_EQ(c->GetReserved2(nullptr), E_POINTER);
  EXPECT_EQ(c->GetCompensate(nullptr), E_POINTER);

  EXPECT_EQ(g.filter->QueryInterface(IID_IVideoFrameEater, nullptr), E_POINTER);
  ComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(g.filter.As(IID_ISpecifyPropertyPages, &pages), S_OK);
  // GetPages allocates the array for the caller, who has to free it with CoTaskMemFree.
  CAUUID list = {};
  ASSERT_EQ(pages->GetPages(&list), S_OK);
  ASSERT_EQ(list.cElems, 1u);
  EXPECT_TRUE(list.pElems[0] == CLSID_MivoVideoFrameEaterProperties);
  CoTaskMemFree(list.pElems);
  EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);

  CLSID clsid = {};
  EXPECT_EQ(g.filter->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_MivoVideoFrameEater);
  ComPtr<IAMovieSetup> setup;
  ASSERT_EQ(g.filter.As(IID_IAMovieSetup, &setup), S_OK);
  // S_FALSE is a success code, so an installer that tests with FAILED carries on.
  EXPECT_EQ(setup->Register(), S_FALSE);
}

TEST(FrameEater, PinsOfferTheInputTypeAndRefuseOthers) {
  FrameEaterGraph g;
  ComPtr<IPin> in, out;
  ASSERT_EQ(g.filter->FindPin(L"XForm In", in.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(g.filter->FindPin(L"XForm Out", out.ReleaseAndGetAddressOf()), S_OK);
  for (const auto& [pin, name] : {std::pair{in.Get(), L"XForm In"}, std::pair{out.Get(), L"XForm Out"}}) {
    PIN_INFO info = {};
    pin->QueryPinInfo(&info);
    // QueryPinInfo returns the filter with a reference added. Adopt takes that reference over
    // without adding another, so it is released at the end of each round.
    auto owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    EXPECT_STREQ(info.achName, name);
  }

  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(out->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG got = 0;
  ASSERT_EQ(types->Next(1, &mt, &got), S_OK);
  // The temporary copies the type with its format block and frees its own copy, so the original
  // still has to be deleted afterwards.
  EXPECT_TRUE(CMediaType(*mt) == g.type);
  DeleteMediaType(mt);
  // The list has one entry. S_FALSE with a count of zero marks the end, and mt is not to be used
  // after it.
  EXPECT_EQ(types->Next(1, &mt, &got), S_FALSE);
  EXPECT_EQ(got, 0u);

  // A different frame duration is enough for the connected output to refuse, although size and
  // subtype agree.
  CMediaType otherRate = VideoType(MEDIASUBTYPE_YUY2, 32, 16, 400000);
  EXPECT_EQ(out->QueryAccept(&otherRate), S_FALSE);
  EXPECT_EQ(out->QueryAccept(&g.type), S_OK);
  EXPECT_EQ(in->QueryAccept(&g.type), S_OK);
  // An accepted subtype, yet not what the connected output carries.
  CMediaType rgb = VideoType(MEDIASUBTYPE_RGB32, 32, 16, k30fps);
  EXPECT_EQ(in->QueryAccept(&rgb), S_FALSE);
  CMediaType nv12 = VideoType(MEDIASUBTYPE_NV12, 32, 16, k30fps);
  EXPECT_EQ(in->QueryAccept(&nv12), S_FALSE);
}

TEST(FrameEater, OutputBuffersMatchTheInputAllocator) {
  // A size other than the default, so the match below cannot come from a built-in value.
  FrameEaterGraph g(100000);
  g.Run();
  ALLOCATOR_PROPERTIES input = {}, output = {};
  ASSERT_EQ(g.source->Allocator()->GetProperties(&input), S_OK);
  {
    ComPtr<IMemInputPin> sinkMem;
    ASSERT_EQ(g.sink->InputPin()->QueryInterface(IID_IMemInputPin, sinkMem.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IMemAllocator> allocator;
    // The output side is read at the sink's input pin, whose allocator was set up when the eater's
    // output was connected.
    ASSERT_EQ(sinkMem->GetAllocator(allocator.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(allocator->GetProperties(&output), S_OK);
  }
  EXPECT_EQ(output.cBuffers, input.cBuffers);
  EXPECT_EQ(output.cbBuffer, input.cbBuffer);
  auto out = g.SendAt(0, k30fps);
  ASSERT_EQ(out.size(), 1u);
  // The buffer size seen on a delivered sample shows that this allocator is really in use: the
  // frame itself fills only 1024 of the 100000 bytes.
  EXPECT_EQ(out[0].bufferSize, 100000);
}

TEST(FrameEater, SeekingOnTheFilterNeedsItsPinsAndThenPassesUpstream) {
  ComInit com;
  {
    // The filter comes from the built module without a graph, so nothing has asked for its pins
    // yet. The block releases every interface before the module is asked whether it can unload.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoFrameEater, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    // A non-null start value shows that the failing query clears the pointer, so a caller cannot
    // mistake it for an interface.
    IMediaSeeking* missing = reinterpret_cast<IMediaSeeking*>(1);
    EXPECT_EQ(filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&missing)), E_POINTER);
    EXPECT_EQ(missing, nullptr);
    ASSERT_TRUE(FindPin(filter.Get(), PINDIR_INPUT));  // the pins come to exist
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(filter.As(IID_IMediaSeeking, &seeking), S_OK);
    // Unconnected, a request has nowhere to go; the pass-through still answers.
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL);
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(filter.As(IID_IMediaPosition, &position), S_OK);
  }
  // With everything released the module must be free to unload; a pass-through that outlived its
  // filter would keep it loaded.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(FrameEater, NonMediaSamplesPassAsTheyAreAndDoNotCountAsFrames) {
  FrameEaterGraph g;
  ASSERT_EQ(g.control->SetFrameRate(15.0), S_OK);
  g.Run();
  ASSERT_EQ(g.SendAt(0, k30fps).size(), 1u);
  SampleSpec control;
  // Any stream id other than media data marks a sample that is not a frame. Its times lie far from
  // the schedule and its sync point is off, so re-timing or flagging it like a frame would show.
  control.streamId = AM_STREAM_CONTROL;
  control.start = 777;
  control.stop = 888;
  control.syncPoint = false;
  auto out = g.Send(control);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].start, 777);
  EXPECT_EQ(out[0].stop, 888);
  EXPECT_FALSE(out[0].syncPoint);
  // The schedule goes on as if the control sample had not been there.
  const int expected[] = {1, 1, 0, 1, 0};
  // These are the counts of the 30 to 15 fps case without its first frame. Had the control sample
  // counted as a copy, the frame at k = 2, one period in, would find three already out and be
  // dropped.
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(g.SendAt(k * k30fps, k30fps).size(), static_cast<size_t>(expected[k - 1])) << k;
}
