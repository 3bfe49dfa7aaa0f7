// Mivo BufferFilter between our source and sink: its control interfaces, types, pool and the
// sample path.
#include <gtest/gtest.h>

#include <ocidl.h>

#include <cstring>
#include <vector>

#include "buffer_test_fixture.h"
#include "guard_page_allocator.h"
#include "hand_sample.h"

using namespace mivo_test;

namespace {

CMediaType Stereo44() { return PcmType(44100, 2); }

// A failed search leaves the pointer null, which callers have to check before use.
ComPtr<IPin> PinNamed(IBaseFilter* f, const wchar_t* name) {
  ComPtr<IPin> pin;
  f->FindPin(name, pin.ReleaseAndGetAddressOf());
  return pin;
}

}  // namespace

TEST(BufferFilter, ControlInterfacesAnswerEveryCodeWhileStopped) {
  BufferGraph g(Stereo44());
  LONG v = -7;
  EXPECT_EQ(g.control->GetBufferCount(&v), S_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(g.control->GetCopyBuffer(&v), S_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(g.control2->GetSkipFirstFrames(&v), S_OK);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(g.control->GetFreeBufferCount(&v), S_OK);
  EXPECT_EQ(v, 0) << "no queue while stopped";

  // A null out-pointer: E_UNEXPECTED in IBufferFilter, E_POINTER in IBufferFilter2.
  EXPECT_EQ(g.control->GetBufferCount(nullptr), E_UNEXPECTED);
  EXPECT_EQ(g.control->GetFreeBufferCount(nullptr), E_UNEXPECTED);
  EXPECT_EQ(g.control->GetCopyBuffer(nullptr), E_UNEXPECTED);
  EXPECT_EQ(g.control2->GetSkipFirstFrames(nullptr), E_POINTER);

  // Stopped, there is no worker thread to set, so even a valid priority is refused.
  EXPECT_EQ(g.control->SetDeliveryPriority(THREAD_PRIORITY_HIGHEST), E_UNEXPECTED);
  // The number is stored as given, though 5 does not switch copying on: only 1 does.
  EXPECT_EQ(g.control->SetCopyBuffer(5), S_OK);
  EXPECT_EQ(g.control->GetCopyBuffer(&v), S_OK);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(g.control2->SetSkipFirstFrames(-4), S_OK);
  EXPECT_EQ(g.control2->GetSkipFirstFrames(&v), S_OK);
  EXPECT_EQ(v, -4);
  EXPECT_EQ(g.control2->Reserved1(1, 2), S_OK);
  EXPECT_EQ(g.control2->Reserved2(-1, 0x7fffffff), S_OK);

  // Connected output: the pool is sized, so the count stays.
  EXPECT_EQ(g.control->SetBufferCount(9), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(g.control->GetBufferCount(&v), S_OK);
  EXPECT_EQ(v, 2);
}

TEST(BufferFilter, BufferCountIsStoredUncheckedWhileTheOutputIsUnconnected) {
  // Stays outside the inner scope, so every interface pointer is released before COM is closed and
  // before the module is asked whether it can unload.
  ComInit com;
  {
    ComPtr<IBufferFilter> control;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoBufferFilter, IID_IBufferFilter, control.ReleaseAndGetVoidAddress()), S_OK);
    // Zero and negative counts are taken here without complaint; they are only evened out when the
    // pool is sized on connection.
    for (LONG count : {0, -3, 1, 64}) {
      LONG v = 12345;
      EXPECT_EQ(control->SetBufferCount(count), S_OK);
      EXPECT_EQ(control->GetBufferCount(&v), S_OK);
      EXPECT_EQ(v, count);
    }
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(BufferFilter, ObjectInterfacesPinsAndPages) {
  ComInit com;
  {
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoBufferFilter, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()), S_OK);
    for (REFIID iid : {IID_IBufferFilter, IID_IBufferFilter2, IID_ISpecifyPropertyPages, IID_IBaseFilter,
                       IID_IMediaFilter, IID_IPersist}) {
      ComPtr<IUnknown> p;
      EXPECT_EQ(unknown.As(iid, &p), S_OK);
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(unknown.As(IID_IMediaSeeking, &none), E_NOINTERFACE);

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(unknown.As(IID_ISpecifyPropertyPages, &pages), S_OK);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_TRUE(list.pElems[0] == CLSID_MivoBufferFilterProperties);
    // GetPages allocates the array for its caller, who has to free it.
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(unknown.As(IID_IBaseFilter, &filter), S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.ReleaseAndGetAddressOf()), S_OK);
    IPin* fetched[3] = {};
    ULONG got = 0;
    // Asking for three pins when there are two gives S_FALSE, which also proves that there is no
    // third.
    EXPECT_EQ(pins->Next(3, fetched, &got), S_FALSE);
    std::vector<ComPtr<IPin>> pin;
    // Next has already added a reference to each pin, so they are adopted, not copied. This comes
    // before the check of the count so that a failure there still releases them.
    for (ULONG i = 0; i < got && i < 3; ++i) pin.push_back(ComPtr<IPin>::Adopt(fetched[i]));
    ASSERT_EQ(got, 2u);
    const wchar_t* names[] = {L"Input", L"Output"};
    const PIN_DIRECTION dirs[] = {PINDIR_INPUT, PINDIR_OUTPUT};
    for (int i = 0; i < 2; ++i) {
      PIN_INFO info = {};
      pin[i]->QueryPinInfo(&info);
      // QueryPinInfo adds a reference to the owning filter. Without adopting it the filter would
      // stay alive and the unload check at the end would fail.
      auto owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
      EXPECT_STREQ(info.achName, names[i]);
      EXPECT_EQ(info.dir, dirs[i]);
    }
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(BufferFilter, OutputOffersExactlyTheInputTypeAndAcceptsItWithAnyFormatBlock) {
  CMediaType mt = Stereo44();
  BufferGraph g(mt);
  ComPtr<IPin> out = PinNamed(g.filter.Get(), L"Output");
  ASSERT_TRUE(out);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(out->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
  AM_MEDIA_TYPE* offered[2] = {};
  ULONG got = 0;
  // Two types are requested so that a second offer would show up in the count.
  types->Next(2, offered, &got);
  ASSERT_EQ(got, 1u);
  EXPECT_TRUE(CMediaType(*offered[0]) == mt) << "format block included";
  DeleteMediaType(offered[0]);

  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(g.sink->InputPin()->ConnectionMediaType(&connected), S_OK);
  EXPECT_TRUE(CMediaType(connected) == mt);
  // Frees only the format block, as the structure itself is on the stack; the offered type above
  // came from the heap and needed DeleteMediaType.
  FreeMediaType(connected);

  // Major type, subtype and format type match the input and only the block differs, so this is
  // accepted. The types after it change the subtype, the format type and finally the whole kind of
  // media, and each is refused.
  CMediaType otherBlock = PcmType(8000, 1);
  EXPECT_EQ(out->QueryAccept(&otherBlock), S_OK) << "format blocks are not compared";
  CMediaType otherSubtype = mt;
  otherSubtype.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
  EXPECT_EQ(out->QueryAccept(&otherSubtype), S_FALSE);
  CMediaType otherFormat = mt;
  otherFormat.SetFormatType(&FORMAT_None);
  EXPECT_EQ(out->QueryAccept(&otherFormat), S_FALSE);
  CMediaType video = VideoType(MEDIASUBTYPE_YUY2, 16, 16, 400000);
  EXPECT_EQ(out->QueryAccept(&video), S_FALSE);
}

TEST(BufferFilter, PoolTakesUpstreamBuffersAndAtLeastTheCount) {
  struct PoolCase {
    long sourceBuffers, sourceSize;
    LONG setting;
    long buffers;
  };
  // The pool gets the larger of the upstream count and the setting, with upstream's buffer size.
  // Six against 2 gives 6 and two against 5 gives 5, while settings of 0 and -5 fall back to the
  // upstream counts of 1 and 2.
  const PoolCase kCases[] = {{6, 1000, 2, 6}, {2, 4096, 5, 5}, {3, 777, 3, 3}, {1, 64, 0, 1}, {2, 64, -5, 2}};
  for (const PoolCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sourceBuffers << " upstream buffers, setting " << c.setting);
    BufferGraph g(Stereo44(), c.sourceBuffers, c.sourceSize, c.setting);
    // Read from the sink's pin, since that is the allocator both sides agreed on. PeekAllocator
    // adds no reference, so the plain pointer must not be released.
    IMemAllocator* pool =
        static_cast<CBaseInputPin*>(static_cast<mivo::CSinkInputPin*>(g.sink->InputPin()))->PeekAllocator();
    ASSERT_NE(pool, nullptr);
    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(pool->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, c.buffers);
    EXPECT_EQ(props.cbBuffer, c.sourceSize);
    g.Run();
    EXPECT_TRUE(g.Drain().empty());
    // Drain returns no numbered samples here, but its marker did reach the sink, so the last
    // recorded sample shows the real size of a pool buffer.
    EXPECT_EQ(g.sink->Samples().back().bufferSize, c.sourceSize);
  }
}

TEST(BufferFilter, CopySwitchIsOnOnlyAtExactlyOne) {
  struct CopyCase {
    LONG copy;
    bool payload;
  };
  for (const CopyCase& c : {CopyCase{0, false}, CopyCase{1, true}, CopyCase{5, false}, CopyCase{-1, false}}) {
    SCOPED_TRACE(testing::Message() << "CopyBuffer " << c.copy);
    BufferGraph g(Stereo44());
    ASSERT_EQ(g.control->SetCopyBuffer(c.copy), S_OK);
    g.Run();
    SampleSpec spec = Numbered(3, 1000);
    // These flags are the reverse of the second sample's. As both are checked on arrival, a flag
    // left over in a pool buffer or set to a fixed value would be noticed.
    spec.syncPoint = false;
    spec.preroll = true;
    spec.discontinuity = true;
    ASSERT_EQ(g.source->Send(spec), S_OK);
    SampleSpec startOnly = Numbered(4, 10);
    // A sample with a start but no stop must keep that state: the sink's time query has to answer
    // VFW_S_NO_STOP_TIME, not report an invented stop.
    startOnly.hasStop = false;
    ASSERT_EQ(g.source->Send(startOnly), S_OK);
    auto got = g.Drain();
    ASSERT_EQ(got.size(), 2u);
    // With copying off the sample still travels with its times and flags, but its length is zero.
    EXPECT_EQ(got[0].actualLength, c.payload ? 1000 : 0);
    if (c.payload) {
      EXPECT_EQ(got[0].payload, spec.payload);
    }
    EXPECT_EQ(got[0].timeResult, S_OK);
    EXPECT_EQ(got[0].start, spec.start);
    EXPECT_EQ(got[0].stop, spec.stop);
    EXPECT_FALSE(got[0].syncPoint);
    EXPECT_TRUE(got[0].preroll);
    EXPECT_TRUE(got[0].discontinuity);
    EXPECT_EQ(got[1].timeResult, VFW_S_NO_STOP_TIME);
    EXPECT_EQ(got[1].start, startOnly.start);
    EXPECT_TRUE(got[1].syncPoint);
    EXPECT_FALSE(got[1].discontinuity);
  }
}

TEST(BufferFilter, SkipCountdownRestartsEveryRunAndCountsOnlyMediaSamples) {
  BufferGraph g(Stereo44());
  // The first run drops samples 1 to 3 and delivers 4 and 5. The setting of 1 made during that run
  // counts from the second start, which drops only sample 1 and delivers 2 to 5.
  ASSERT_EQ(g.control2->SetSkipFirstFrames(3), S_OK);
  size_t before = 0;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    g.Run();
    // A change during the run waits for the next start.
    if (run == 0) {
      ASSERT_EQ(g.control2->SetSkipFirstFrames(1), S_OK);
    }
    SampleSpec control = Numbered(50, 8);
    // A sample of the control stream is neither dropped nor counted. It is sent first, so if it
    // used up a place in the countdown, sample 3 would come through in the first run.
    control.streamId = AM_STREAM_CONTROL;
    ASSERT_EQ(g.source->Send(control), S_OK);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(g.source->Send(Numbered(i)), S_OK);
    auto got = g.Drain();
    std::vector<int> numbers;
    // Drain returns everything the sink has received since the graph was built, so the check
    // starts where the previous run ended.
    for (size_t i = before; i < got.size(); ++i) numbers.push_back(NumberOf(got[i]));
    if (run == 0)
      EXPECT_EQ(numbers, (std::vector<int>{50, 4, 5}));
    else
      EXPECT_EQ(numbers, (std::vector<int>{50, 2, 3, 4, 5}));
    before = got.size();
    g.Stop();
  }
}

TEST(BufferFilter, SamplesWithoutDeliverablePayloadAreDroppedWithOneQualityEventPerRun) {
  BufferGraph g(Stereo44(), 4, 4096);
  // The hand-made samples go straight to the input pin, past our source and its allocator, because
  // they have to report lengths and pointers that a normal allocator's sample would not.
  ComPtr<IMemInputPin> transport;
  {
    ComPtr<IPin> in = PinNamed(g.filter.Get(), L"Input");
    ASSERT_TRUE(in);
    ASSERT_EQ(in.As(IID_IMemInputPin, &transport), S_OK);
  }

  // Twice the size of an output buffer, so in the cases that use it the memory is really there and
  // only the reported length is at fault.
  std::vector<BYTE> big(8192, 0x33);
  // 100 bytes that end against an inaccessible page, so a read past them faults.
  auto guarded = ComPtr<IMediaSample>::Adopt(CreateGuardPageSample(100));
  BYTE* small = nullptr;
  ASSERT_EQ(guarded->GetPointer(&small), S_OK);
  struct DropCase {
    const char* name;
    BYTE* data;
    long size, actual;
  };
  const DropCase kCases[] = {
      {"zero length", big.data(), 8192, 0},
      {"negative length", big.data(), 8192, -5},
      {"larger than an output buffer", big.data(), 8192, 4097},
      {"no buffer", nullptr, 4096, 100},
      {"claims more than its own buffer", small, 100, 4000},
  };
  g.graph.control->Pause();  // the queue of events starts empty for the run
  g.CountEvents(EC_QUALITY_CHANGE);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    g.Run();
    for (const DropCase& c : kCases) {
      SCOPED_TRACE(c.name);
      // The sample lives on the stack and dies at the end of this round, so a reference kept by
      // the filter would point at a dead object.
      CHandSample sample(c.data, c.size, c.actual, 0, 10000);
      // A dropped sample still answers S_OK, so upstream does not take it for an error and goes on
      // streaming.
      EXPECT_EQ(transport->Receive(&sample), S_OK);
      EXPECT_EQ(sample.refs, 1) << "no reference kept";
    }
    // 4096 bytes fill an output buffer exactly and must pass, while 4097 in the table above is
    // dropped: the limit itself is allowed.
    ASSERT_EQ(g.source->Send(Numbered(7, 4096)), S_OK) << "a full buffer still goes";
    auto got = g.Drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(NumberOf(got.back()), 7);
    EXPECT_EQ(got.back().actualLength, 4096);
    // Five drops in a run raise a single event, and the second run finds one again, so the limit
    // starts afresh with each run.
    EXPECT_EQ(g.CountEvents(EC_QUALITY_CHANGE), 1);
    g.Stop();
  }
  EXPECT_EQ(g.sink->SampleCount(), 4u) << "two numbered samples and two markers";
}

TEST(BufferFilter, AttachedTypeIsNotCopiedAndTheConnectionTypeStays) {
  CMediaType mt = Stereo44();
  BufferGraph g(mt);
  g.Run();
  CMediaType other = PcmType(22050, 1);
  SampleSpec spec = Numbered(1, 64);
  // The attached type describes another rate and channel count than the connection. The filter
  // passes on the bytes without it, and the sink's connection type must not follow it either.
  spec.attachedType = &other;
  ASSERT_EQ(g.source->Send(spec), S_OK);
  auto got = g.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].hasType);
  EXPECT_EQ(got[0].payload, spec.payload);
  AM_MEDIA_TYPE connected = {};
  ASSERT_EQ(g.sink->InputPin()->ConnectionMediaType(&connected), S_OK);
  EXPECT_TRUE(CMediaType(connected) == mt);
  FreeMediaType(connected);
}

TEST(BufferFilter, DownstreamRefusalIsKeptUntilTheNextFlush) {
  // S_FALSE is a success code, yet it counts as a refusal like the two errors: anything but S_OK
  // from downstream has to stop delivery, and the same code must come back to upstream.
  for (HRESULT refusal : {E_FAIL, S_FALSE, VFW_E_WRONG_STATE}) {
    SCOPED_TRACE(testing::Message() << std::hex << refusal);
    // One buffer: every send waits until the worker is done with the one before it.
    BufferGraph g(Stereo44(), 1, 4096, 1);
    g.sink->receiveResult = refusal;
    // The sink takes the first sample and refuses from the second on. It also records the one it
    // refuses, which is why the wait below is for two.
    g.sink->refuseAfter = 1;
    g.Run();
    ASSERT_EQ(g.source->Send(Numbered(0)), S_OK);
    ASSERT_EQ(g.source->Send(Numbered(1)), S_OK) << "queued before the refusal is known";
    ASSERT_TRUE(g.sink->WaitForSamples(2, kBound));
    // The only buffer comes back after the worker has kept the refusal, so the very next send sees it.
    for (int i = 2; i < 7; ++i) EXPECT_EQ(g.source->Send(Numbered(i)), refusal);
    // These two calls have no refusal to report and return S_OK, but neither reaches the sink, as
    // the event checks at the end confirm.
    EXPECT_EQ(g.source->SendNewSegment(0, 1000, 1.0), S_OK);
    EXPECT_EQ(g.source->SendEndOfStream(), S_OK);
    EXPECT_EQ(g.source->Send(Numbered(7)), refusal);

    // The flush is what clears the kept refusal. Making the sink willing again would not be
    // enough, since the filter no longer asks it.
    ASSERT_EQ(g.source->SendBeginFlush(), S_OK);
    ASSERT_EQ(g.source->SendEndFlush(), S_OK);
    g.sink->receiveResult = S_OK;
    ASSERT_EQ(g.source->Send(Numbered(8)), S_OK);
    auto got = g.Drain();
    // Samples 0, 1 and 8: number 1 was refused but recorded, and 2 to 7 were turned away before
    // they reached the sink.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(NumberOf(got[2]), 8);
    EXPECT_EQ(g.sink->EndOfStreamCount(), 0) << "nothing passes on while the refusal is kept";
    for (SinkEvent e : g.sink->Events()) EXPECT_NE(e, SinkEvent::NewSegment);
  }
}

TEST(BufferFilter, DeliveryPriorityReachesTheRunningWorker) {
  BufferGraph g(Stereo44());
  g.Run();
  for (LONG p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_HIGHEST,
                 THREAD_PRIORITY_TIME_CRITICAL}) {
    EXPECT_EQ(g.control->SetDeliveryPriority(p), S_OK) << p;
  }
  // 123 is not a thread priority Windows knows. A worker exists here, so the failure is E_FAIL and
  // not the E_UNEXPECTED of a stopped filter.
  EXPECT_EQ(g.control->SetDeliveryPriority(123), E_FAIL);
  ASSERT_EQ(g.source->Send(Numbered(1)), S_OK);
  EXPECT_EQ(g.Drain().size(), 1u);
  LONG free = 0;
  EXPECT_EQ(g.control->GetFreeBufferCount(&free), S_OK);
  EXPECT_EQ(free, 2) << "the buffer count setting with an empty queue";
  g.Stop();
  EXPECT_EQ(g.control->SetDeliveryPriority(THREAD_PRIORITY_NORMAL), E_UNEXPECTED);
  EXPECT_EQ(g.control->GetFreeBufferCount(&free), S_OK);
  EXPECT_EQ(free, 0);
}

// The copy keeps the input's type: an output type of another subtype is refused, however willing
// upstream is to switch, and so is an input type of another subtype while the output is connected.
TEST(BufferFilter, TypesOfOtherSubtypesThanTheOtherSidesAreRefused) {
  ComInit com;
  // {30323449-0000-0010-8000-00AA00389B71}: 'I420'.
  const GUID i420Subtype = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  CMediaType yv12 = VideoType(MEDIASUBTYPE_YV12, 16, 16, 400000);
  CMediaType i420 = yv12;
  i420.SetSubtype(&i420Subtype);
  // The bitmap header repeats the subtype's four-character code, so it is changed along with the
  // subtype to keep the type consistent.
  reinterpret_cast<VIDEOINFOHEADER*>(i420.Format())->bmiHeader.biCompression = i420Subtype.Data1;
  // Gives GUID_NULL for an unconnected pin, so one comparison checks both the connection and its
  // type. CMediaType frees the format block it was given.
  auto subtypeOf = [](IPin* pin) {
    CMediaType mt;
    return pin->ConnectionMediaType(&mt) == S_OK ? mt.subtype : GUID_NULL;
  };

  Graph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(i420));
  // Upstream offers the sink's subtype as well, so a refusal below cannot be put down to upstream
  // being unable to switch.
  source->alsoOffered.push_back(yv12);
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  sink->acceptType = [](const CMediaType& mt) { return mt.subtype == MEDIASUBTYPE_YV12; };
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ASSERT_EQ(graph.Add(source.Get(), L"source"), S_OK);
  ASSERT_EQ(graph.Add(filter.Get(), L"buffer"), S_OK);
  ASSERT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
  ComPtr<IPin> in = PinNamed(filter.Get(), L"Input");
  ComPtr<IPin> out = PinNamed(filter.Get(), L"Output");

  ASSERT_EQ(graph.graph->ConnectDirect(source->OutputPin(), in.Get(), &i420), S_OK);
  // With no type given, the output finds nothing of its own that the sink takes; with YV12 named
  // outright, the output itself turns it down. Hence the two different codes, and neither attempt
  // may disturb the input's connection.
  EXPECT_EQ(graph.graph->ConnectDirect(out.Get(), sink->InputPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(graph.graph->ConnectDirect(out.Get(), sink->InputPin(), &yv12), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(subtypeOf(in.Get()), i420Subtype);
  EXPECT_EQ(subtypeOf(out.Get()), GUID_NULL);

  // Disconnect undoes one end only, so each connection has to be taken apart at both pins.
  ASSERT_EQ(graph.graph->Disconnect(source->OutputPin()), S_OK);
  ASSERT_EQ(graph.graph->Disconnect(in.Get()), S_OK);
  ASSERT_EQ(graph.graph->ConnectDirect(source->OutputPin(), in.Get(), &yv12), S_OK);
  ASSERT_EQ(graph.graph->ConnectDirect(out.Get(), sink->InputPin(), nullptr), S_OK);
  // Only the input side is taken down. The output stays connected as YV12, and that alone must
  // keep an I420 input out.
  ASSERT_EQ(graph.graph->Disconnect(source->OutputPin()), S_OK);
  ASSERT_EQ(graph.graph->Disconnect(in.Get()), S_OK);
  EXPECT_EQ(in->QueryAccept(&i420), S_FALSE);
  EXPECT_TRUE(FAILED(graph.graph->ConnectDirect(source->OutputPin(), in.Get(), &i420)));
  EXPECT_EQ(subtypeOf(in.Get()), GUID_NULL);
  EXPECT_EQ(subtypeOf(out.Get()), MEDIASUBTYPE_YV12);
  in.Reset();
  out.Reset();
  graph.Release();
}
