// Transform filters of the base classes while streaming: state changes in every order, flush,
// end of stream and new segments, quality events, in-place work or copy, and the two stops
// that deadlock when a wait is not released first.
#include "baseclasses_filters.h"
#include "mivo_module.h"

using namespace mivo_test;

namespace {

// The kinds differ in two ways that the tests rely on. The copying filter needs an output buffer
// for each sample and leaves the bytes as they are; the in-place filter adds one to them and needs
// a second buffer only when it cannot share the allocator.
enum class Kind { Copy, InPlace };
const Kind kKinds[] = {Kind::Copy, Kind::InPlace};
const char* Name(Kind k) { return k == Kind::Copy ? "copying transform" : "in-place transform"; }

// Our source, a transform of the given kind and a sink: our recording sink, or with
// insistOnOwn an allocator sink that takes only its own allocator.
struct Chain {
  // Creates the filters without connecting them. Exactly one of sink and allocSink is set, so a
  // test that passes insistOnOwn must not touch sink; downstream and sinkIn serve both cases.
  // probe points into the filter and is valid only as long as the filter is.
  Chain(Kind kind, bool insistOnOwn = false) {
    source = CTestSource::Create(Pcm());
    if (kind == Kind::Copy) {
      CCopyFilter* f = CCopyFilter::Create();
      filter = f;
      probe = &f->probe;
    } else {
      CTouchFilter* f = CTouchFilter::Create();
      filter = f;
      probe = &f->probe;
    }
    if (insistOnOwn) {
      allocSink = CAllocSink::Create(AllocPolicy::InsistsOnOwn);
      downstream = allocSink;
      sinkIn = allocSink->In();
    } else {
      sink = CTestSink::Create();
      downstream = sink;
      sinkIn = sink->InputPin();
    }
  }
  // Pins refuse to disconnect while their filter is active, so everything is stopped first. The
  // filter leaves its graph before it is released, so it keeps no pointer to a test's event
  // recorder.
  ~Chain() {
    Stop();
    if (filter->GetFilterGraph()) filter->JoinFilterGraph(nullptr, nullptr);
    Disconnect(Out(), sinkIn);
    Disconnect(source->OutputPin(), In());
    downstream->Release();
    filter->Release();
    source->Release();
  }
  static void Disconnect(IPin* a, IPin* b) {
    a->Disconnect();
    b->Disconnect();
  }
  // GetPin adds no reference, so callers must not release what In and Out return.
  IPin* In() { return filter->GetPin(0); }
  IPin* Out() { return filter->GetPin(1); }
  // The input goes first, since a transform can offer output types only once its input type is
  // known. The null type leaves the second connection to negotiation between the pins.
  HRESULT Connect() {
    CMediaType mt = Pcm();
    HRESULT hr = source->OutputPin()->Connect(In(), &mt);
    if (SUCCEEDED(hr)) hr = Out()->Connect(sinkIn, nullptr);
    return hr;
  }
  // Downstream first, as the graph manager does.
  HRESULT Pause() {
    HRESULT hr = downstream->Pause();
    HRESULT hrFilter = filter->Pause();
    HRESULT hrSource = source->Pause();
    // All three filters are called even if one fails. The transform's failure wins, then
    // downstream's, then the source's result; a success code from downstream other than S_OK is
    // dropped.
    return FAILED(hrFilter) ? hrFilter : FAILED(hr) ? hr : hrSource;
  }
  HRESULT Run() {
    HRESULT hr = downstream->Run(0);
    HRESULT hrFilter = filter->Run(0);
    HRESULT hrSource = source->Run(0);
    return FAILED(hrFilter) ? hrFilter : FAILED(hr) ? hr : hrSource;
  }
  // Downstream stops first so that a Receive held there returns before the filter's own Stop needs
  // the receive lock. The source's result is ignored. A repeated call does no harm, which the
  // destructor relies on.
  HRESULT Stop() {
    HRESULT hr = downstream->Stop();
    HRESULT hrFilter = filter->Stop();
    source->Stop();
    return FAILED(hrFilter) ? hrFilter : hr;
  }
  // Borrowed pointer, null until the output is connected. When an in-place filter shares buffers,
  // this is the same allocator as the one on its input pin.
  IMemAllocator* OutputAllocator() { return static_cast<CBaseOutputPin*>(filter->GetPin(1))->PeekAllocator(); }
  FILTER_STATE State() {
    FILTER_STATE s = State_Stopped;
    // A timeout of 0 reads the state at once and does not wait for a pending transition.
    filter->GetState(0, &s);
    return s;
  }

  CTestSource* source = nullptr;
  CTransformFilter* filter = nullptr;
  Probe* probe = nullptr;
  CTestSink* sink = nullptr;
  CAllocSink* allocSink = nullptr;
  IBaseFilter* downstream = nullptr;
  IPin* sinkIn = nullptr;
};

// Whether the allocator hands out buffers now: committed by an active pin, decommitted by an inactive one.
bool IsCommitted(IMemAllocator* alloc) {
  IMediaSample* s = nullptr;
  // A decommitted allocator fails at once, but a committed one with all its buffers out would make
  // this call wait. Use it only while no buffers are held.
  HRESULT hr = alloc->GetBuffer(&s, nullptr, nullptr, 0);
  if (s) s->Release();
  return hr == S_OK;
}

// Every buffer of alloc, held as a downstream filter that keeps its samples would.
struct HeldBuffers {
  // Takes exactly cBuffers samples, for example two when cBuffers is 2; one more request would
  // wait forever. The allocator must be committed already.
  explicit HeldBuffers(IMemAllocator* alloc) {
    ALLOCATOR_PROPERTIES props = {};
    EXPECT_EQ(alloc->GetProperties(&props), S_OK);
    for (long i = 0; i < props.cBuffers; ++i) {
      IMediaSample* s = nullptr;
      EXPECT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
      if (s) samples.push_back(s);
    }
  }
  ~HeldBuffers() { Release(); }
  // Clearing the list makes a second call harmless, so a test can return the buffers early and
  // leave the destructor nothing to do.
  void Release() {
    for (IMediaSample* s : samples) s->Release();
    samples.clear();
  }
  std::vector<IMediaSample*> samples;
};

enum Step { P, R, S };

// starts and stops count only the moves out of and back into the stopped state. Run, pause, stop,
// run, stop gives 2 and 2: the pause keeps streaming going, and the second run starts it again.
struct StateCase {
  const char* name;
  std::vector<Step> steps;
  LONG starts, stops;
};

const StateCase kStateCases[] = {
    {"stop while stopped", {S}, 0, 0},
    {"pause, stop", {P, S}, 1, 1},
    {"run, stop", {R, S}, 1, 1},
    {"pause, run, pause, run, stop", {P, R, P, R, S}, 1, 1},
    {"run, pause, stop, run, stop", {R, P, S, R, S}, 2, 2},
    {"run, run, stop, stop", {R, R, S, S}, 1, 1},
    {"pause, pause, stop, pause, stop", {P, P, S, P, S}, 2, 2},
    {"run, stop, pause, run, stop", {R, S, P, R, S}, 2, 2},
};

}  // namespace

TEST_F(BaseClassesTest, StateChangesInEveryOrder) {
  for (Kind kind : kKinds) {
    for (const StateCase& c : kStateCases) {
      SCOPED_TRACE(std::string(Name(kind)) + ": " + c.name);
      // A new chain for each case, so the probe's counters start from zero.
      Chain chain(kind);
      ASSERT_EQ(chain.Connect(), S_OK);
      IMemAllocator* out = chain.OutputAllocator();
      ASSERT_NE(out, nullptr);
      EXPECT_FALSE(IsCommitted(out));
      uint8_t tag = 0;
      for (Step step : c.steps) {
        ++tag;
        if (step == P) {
          ASSERT_EQ(chain.Pause(), S_OK);
          EXPECT_EQ(chain.State(), State_Paused);
        } else if (step == R) {
          ASSERT_EQ(chain.Run(), S_OK);
          EXPECT_EQ(chain.State(), State_Running);
        } else {
          ASSERT_EQ(chain.Stop(), S_OK);
          EXPECT_EQ(chain.State(), State_Stopped);
        }
        // Active pins commit the output allocator and pass samples; inactive ones do neither.
        const bool active = step != S;
        EXPECT_EQ(IsCommitted(out), active);
        size_t before = chain.sink->SampleCount();
        // Sent after every step, including stops, where it must fail and leave the sink's count
        // unchanged. This also shows that a restart really lets samples through again.
        HRESULT hr = chain.source->Send(Spec(8, tag));
        EXPECT_EQ(SUCCEEDED(hr), active) << std::hex << hr;
        EXPECT_EQ(chain.sink->SampleCount(), before + (active ? 1 : 0));
      }
      EXPECT_EQ(chain.probe->starts, c.starts);
      EXPECT_EQ(chain.probe->stops, c.stops);
    }
  }
}

TEST_F(BaseClassesTest, FailedStartStreamingAbortsThePause) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Chain chain(kind);
    ASSERT_EQ(chain.Connect(), S_OK);
    chain.probe->startResult = E_OUTOFMEMORY;
    // Only the filter is paused here, so the result is its own. The refused start must also be
    // undone: the state is stopped again and the output allocator is decommitted.
    EXPECT_EQ(chain.filter->Pause(), E_OUTOFMEMORY);
    EXPECT_EQ(chain.State(), State_Stopped);
    EXPECT_FALSE(IsCommitted(chain.OutputAllocator()));
    // Run on a stopped filter goes through Pause first, so it meets the same failure.
    EXPECT_EQ(chain.filter->Run(0), E_OUTOFMEMORY);
    EXPECT_EQ(chain.State(), State_Stopped);
    chain.probe->startResult = S_OK;
    EXPECT_EQ(chain.Run(), S_OK);
    EXPECT_EQ(chain.source->Send(Spec(8, 1)), S_OK);
    EXPECT_EQ(chain.sink->SampleCount(), 1u);
  }
}

TEST_F(BaseClassesTest, StoppedInputRefusesSamplesAndEndOfStream) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Chain chain(kind);
    ASSERT_EQ(chain.Connect(), S_OK);
    IMemAllocator* alloc = nullptr;
    // The chain's own allocators are decommitted while it is stopped, so the sample comes from a
    // separate one and is handed straight to the input pin, past the source.
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                               reinterpret_cast<void**>(&alloc)),
              S_OK);
    // One buffer of 64 bytes, alignment 1 and no prefix. The properties are set before Commit,
    // because a committed allocator refuses to change them.
    ALLOCATOR_PROPERTIES want = {1, 64, 1, 0}, got = {};
    ASSERT_EQ(alloc->SetProperties(&want, &got), S_OK);
    ASSERT_EQ(alloc->Commit(), S_OK);
    IMediaSample* sample = nullptr;
    ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(FillSample(sample, Spec(8, 1)), S_OK);
    IMemInputPin* mem = nullptr;
    ASSERT_EQ(chain.In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)), S_OK);
    EXPECT_EQ(mem->Receive(sample), VFW_E_WRONG_STATE);
    // The filter is still stopped here, so E_POINTER shows that the null check comes before the
    // state check.
    EXPECT_EQ(mem->Receive(nullptr), E_POINTER);
    EXPECT_EQ(chain.In()->EndOfStream(), VFW_E_WRONG_STATE);
    EXPECT_EQ(chain.sink->SampleCount(), 0u);
    EXPECT_EQ(chain.sink->EndOfStreamCount(), 0);
    mem->Release();
    sample->Release();
    alloc->Decommit();
    alloc->Release();
  }
}

TEST_F(BaseClassesTest, BeginFlushReleasesABlockedReceiveAndRefusesSamplesUntilEndFlush) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Chain chain(kind);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    chain.sink->Block();
    CTestThread sender([&] { return chain.source->Send(Spec(8, 1)); });
    // FAIL leaves the test at once, so the sink is unblocked first; otherwise the sender's thread
    // would stay held in it.
    if (!chain.sink->WaitUntilBlocked(kBound)) {
      chain.sink->Unblock();
      FAIL() << "the sample never reached the sink";
    }
    EXPECT_EQ(chain.source->SendBeginFlush(), S_OK);
    if (!sender.Wait()) {
      chain.sink->Unblock();
      FAIL() << "BeginFlush did not release the Receive blocked downstream";
    }
    // Any success code will do, because the sample had already reached the sink when the flush cut
    // the call short.
    EXPECT_TRUE(SUCCEEDED(sender.Result()));

    // S_FALSE is a success code that tells the sender to stop sending. Neither this sample nor the
    // end of stream may reach the sink, whose count stays at 1 from the sample that was blocked.
    EXPECT_EQ(chain.source->Send(Spec(8, 2)), S_FALSE);
    EXPECT_EQ(chain.source->SendEndOfStream(), S_FALSE);
    EXPECT_EQ(chain.sink->SampleCount(), 1u);
    EXPECT_EQ(chain.sink->EndOfStreamCount(), 0);

    chain.sink->Unblock();
    EXPECT_EQ(chain.source->SendEndFlush(), S_OK);
    EXPECT_EQ(chain.source->Send(Spec(8, 3)), S_OK);
    EXPECT_EQ(chain.sink->Events(), (std::vector<SinkEvent>{SinkEvent::Sample, SinkEvent::BeginFlush,
                                                            SinkEvent::EndFlush, SinkEvent::Sample}));
  }
}

TEST_F(BaseClassesTest, EndOfStreamAndNewSegmentPassInOrder) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Chain chain(kind);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    EXPECT_EQ(chain.source->SendNewSegment(1000, 5000000, 2.0), S_OK);
    EXPECT_EQ(chain.source->Send(Spec(8, 10, 0)), S_OK);
    EXPECT_EQ(chain.source->Send(Spec(8, 20, 100000)), S_OK);
    EXPECT_EQ(chain.source->SendEndOfStream(), S_OK);
    EXPECT_EQ(chain.sink->Events(), (std::vector<SinkEvent>{SinkEvent::NewSegment, SinkEvent::Sample, SinkEvent::Sample,
                                                            SinkEvent::EndOfStream}));
    EXPECT_EQ(chain.sink->segmentStart, 1000);
    EXPECT_EQ(chain.sink->segmentStop, 5000000);
    EXPECT_EQ(chain.sink->segmentRate, 2.0);
    // The input pin has to remember the segment as well as pass it on, so the same three values
    // are read from it.
    auto* in = static_cast<CBasePin*>(chain.filter->GetPin(0));
    EXPECT_EQ(in->CurrentStartTime(), 1000);
    EXPECT_EQ(in->CurrentStopTime(), 5000000);
    EXPECT_EQ(in->CurrentRate(), 2.0);
    auto samples = chain.sink->Samples();
    ASSERT_EQ(samples.size(), 2u);
    // A sample filled from 10 arrives filled from 11 after the in-place filter and unchanged after
    // the copying one.
    const uint8_t shift = kind == Kind::InPlace ? 1 : 0;
    EXPECT_EQ(samples[0].payload, Bytes(8, 10 + shift));
    EXPECT_EQ(samples[1].payload, Bytes(8, 20 + shift));
    EXPECT_EQ(samples[1].start, 100000);
    EXPECT_EQ(samples[1].stop, 200000);
  }
}

TEST_F(BaseClassesTest, SkippedTransformRaisesQualityChangeOncePerRun) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    // Declared before the chain, so it is destroyed after it; the chain's destructor takes the
    // filter out of this recorder first.
    CEventRecorder events;
    Chain chain(kind);
    ASSERT_EQ(chain.filter->JoinFilterGraph(&events, L"filter"), S_OK);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    // S_FALSE from the transform means that the sample is skipped: nothing is delivered, yet the
    // sender still gets S_OK.
    chain.probe->transformResult = S_FALSE;
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(chain.source->Send(Spec(8, i)), S_OK);
    EXPECT_EQ(chain.sink->SampleCount(), 0u);
    EXPECT_EQ(events.Count(EC_QUALITY_CHANGE), 1);
    chain.probe->transformResult = S_OK;
    EXPECT_EQ(chain.source->Send(Spec(8, 4)), S_OK);
    EXPECT_EQ(chain.sink->SampleCount(), 1u);
    chain.probe->transformResult = S_FALSE;
    EXPECT_EQ(chain.source->Send(Spec(8, 5)), S_OK);
    // A delivered sample in between does not re-arm the event. Only the stop and run below do,
    // which brings the count to 2.
    EXPECT_EQ(events.Count(EC_QUALITY_CHANGE), 1);

    ASSERT_EQ(chain.Stop(), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    EXPECT_EQ(chain.source->Send(Spec(8, 6)), S_OK);
    EXPECT_EQ(chain.source->Send(Spec(8, 7)), S_OK);
    EXPECT_EQ(events.Count(EC_QUALITY_CHANGE), 2);
    // Skipped samples are transformed too: three, one and one in the first run, then two in the
    // second.
    EXPECT_EQ(chain.probe->transforms, 7);
  }
}

TEST_F(BaseClassesTest, InPlaceFilterWorksInPlaceWhenSharingAndCopiesOtherwise) {
  struct Case {
    const char* name;
    bool insistOnOwn;
    bool shared;
  };
  const Case cases[] = {{"downstream takes the upstream allocator", false, true},
                        {"downstream insists on its own allocator", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(Kind::InPlace, c.insistOnOwn);
    ASSERT_EQ(chain.Connect(), S_OK);
    auto* in = static_cast<CBaseInputPin*>(chain.filter->GetPin(0));
    // Both pins hold the same allocator exactly when downstream accepted the one from upstream.
    // That decides whether the filter may change the received buffer or has to work on a copy.
    EXPECT_EQ(in->PeekAllocator() == chain.OutputAllocator(), c.shared);
    ASSERT_EQ(chain.Run(), S_OK);
    SampleSpec spec = Spec(64, 10, 300000);
    spec.discontinuity = true;
    ASSERT_EQ(chain.source->Send(spec), S_OK);
    // With a shared allocator the transform gets the very sample that was received; otherwise it
    // gets one from the downstream allocator, and the input stays untouched.
    EXPECT_EQ(chain.probe->lastTransformed == chain.probe->lastReceived, c.shared);
    EXPECT_EQ(chain.probe->inputTouched, c.shared) << "only a shared buffer is changed where it lies";
    std::vector<uint8_t> delivered;
    if (c.insistOnOwn) {
      auto payloads = chain.allocSink->Payloads();
      ASSERT_EQ(payloads.size(), 1u);
      delivered = payloads[0];
    } else {
      ASSERT_EQ(chain.sink->SampleCount(), 1u);
      ReceivedSample r = chain.sink->Samples()[0];
      delivered = r.payload;
      EXPECT_EQ(r.start, 300000);
      EXPECT_TRUE(r.discontinuity);
    }
    // Whether shared or copied, downstream must see the same result: bytes filled from 10, raised
    // by one.
    EXPECT_EQ(delivered, Bytes(64, 11));
  }
}

// Upstream's thread waits inside our Receive for an output buffer that downstream holds;
// Stop must release it, not wait for the receive lock that thread keeps.
TEST_F(BaseClassesTest, StopReleasesAReceiveWaitingForAnOutputBuffer) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    // The in-place filter waits for a buffer only when it must copy.
    Chain chain(kind, kind == Kind::InPlace);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    // With every output buffer taken, the sender cannot get past its request for one, so Stop is
    // sure to find it inside Receive.
    HeldBuffers held(chain.OutputAllocator());
    ASSERT_FALSE(held.samples.empty());
    CTestThread sender([&] { return chain.source->Send(Spec(8, 1)); });
    ASSERT_EQ(WaitForSingleObject(chain.probe->hReceiving, kBound), WAIT_OBJECT_0);
    // Only the filter stops: the sink stays paused and keeps its allocator committed.
    CTestThread stopper([&] { return chain.filter->Stop(); });
    const bool stopped = stopper.Wait();
    const bool returned = sender.Wait();
    // The buffers go back only after both waits have been judged, since returning them earlier
    // would free the sender without Stop's help. They go back before the assertions, so a failure
    // leaves no thread waiting for them.
    held.Release();
    ASSERT_TRUE(stopped) << "Stop deadlocked against a Receive waiting for a buffer";
    ASSERT_TRUE(returned);
    EXPECT_EQ(stopper.Result(), S_OK);
    // Stop decommits the output allocator, which makes the waiting request fail, and the sender
    // gets that failure. No buffer was ever obtained, so the transform count stays 0.
    EXPECT_TRUE(FAILED(sender.Result())) << std::hex << sender.Result();
    EXPECT_EQ(chain.State(), State_Stopped);
    EXPECT_EQ(chain.probe->stops, 1);
    EXPECT_EQ(chain.probe->transforms, 0);
  }
}

// Downstream holds our Receive; the graph stops it first, which lets our Stop through.
TEST_F(BaseClassesTest, GraphStopWhileDownstreamHoldsReceive) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    CTestSource* source = CTestSource::Create(Pcm());
    CTransformFilter* filter = nullptr;
    Probe* probe = nullptr;
    if (kind == Kind::Copy) {
      CCopyFilter* f = CCopyFilter::Create();
      probe = &f->probe;
      filter = f;
    } else {
      CTouchFilter* f = CTouchFilter::Create();
      probe = &f->probe;
      filter = f;
    }
    CTestSink* sink = CTestSink::Create();
    {
      // The inner scope ends the graph before the filters are released below. Chain is not used
      // here, because the graph makes the connections and issues the state changes itself.
      Graph graph;
      ASSERT_EQ(graph.Create(), S_OK);
      ASSERT_EQ(graph.Add(source, L"source"), S_OK);
      ASSERT_EQ(graph.Add(filter, L"filter"), S_OK);
      ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
      CMediaType mt = Pcm();
      ASSERT_EQ(graph.Connect(source, filter, &mt), S_OK);
      ASSERT_EQ(graph.Connect(filter, sink), S_OK);
      ASSERT_EQ(graph.control->Run(), S_OK);
      EXPECT_EQ(source->Send(Spec(8, 1)), S_OK);

      sink->Block();
      CTestThread sender([&] { return source->Send(Spec(8, 2)); });
      if (!sink->WaitUntilBlocked(kBound)) {
        sink->Unblock();
        FAIL() << "the sample never reached the sink";
      }
      CTestThread stopper([&] { return graph.control->Stop(); });
      const bool stopped = stopper.Wait();
      // After a timeout the sink is unblocked before the assertion leaves the scope, so the
      // stopper and sender threads can finish.
      if (!stopped) sink->Unblock();
      ASSERT_TRUE(stopped) << "the graph's Stop deadlocked against a Receive held downstream";
      ASSERT_TRUE(sender.Wait());
      EXPECT_EQ(stopper.Result(), S_OK);
      // The held sample counts as well, because the sink records it before blocking.
      EXPECT_EQ(sink->SampleCount(), 2u);
      EXPECT_EQ(probe->starts, 1);
      EXPECT_EQ(probe->stops, 1);
      sink->Unblock();
      graph.Release();
    }
    sink->Release();
    filter->Release();
    source->Release();
  }
}

// The same without the graph manager: the test stops the sink, then the filter, each on its own thread.
TEST_F(BaseClassesTest, StopSinkThenFilterWhileDownstreamHoldsReceive) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    Chain chain(kind);
    ASSERT_EQ(chain.Connect(), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);
    chain.sink->Block();
    CTestThread sender([&] { return chain.source->Send(Spec(8, 1)); });
    if (!chain.sink->WaitUntilBlocked(kBound)) {
      chain.sink->Unblock();
      FAIL() << "the sample never reached the sink";
    }
    CTestThread stopper([&] {
      // The order is the point: stopping the sink lets the held Receive return and give up the
      // filter's receive lock, which the filter's Stop then needs. If the sink fails to stop, the
      // filter is left alone and that error is reported.
      HRESULT hr = chain.sink->Stop();
      return SUCCEEDED(hr) ? chain.filter->Stop() : hr;
    });
    const bool stopped = stopper.Wait();
    if (!stopped) chain.sink->Unblock();
    ASSERT_TRUE(stopped) << "Stop deadlocked against a Receive held downstream";
    ASSERT_TRUE(sender.Wait());
    EXPECT_EQ(stopper.Result(), S_OK);
    EXPECT_EQ(chain.State(), State_Stopped);
    chain.sink->Unblock();
  }
}

TEST_F(BaseClassesTest, RefusedAttachedTypeEndsTheStreamUntilAFlush) {
  Chain chain(Kind::Copy);
  ASSERT_EQ(chain.Connect(), S_OK);
  ASSERT_EQ(chain.Pause(), S_OK);
  // The filter is connected with PCM audio, so a video type attached to a sample is one it must
  // refuse. The sample spec keeps only a pointer, so this variable has to outlive the Send.
  CMediaType video(&MEDIATYPE_Video);
  SampleSpec spec = Spec(8, 1);
  spec.attachedType = &video;
  EXPECT_EQ(chain.source->Send(spec), VFW_E_INVALIDMEDIATYPE);
  // Downstream learns that no more data comes; later samples are refused until a flush.
  EXPECT_EQ(chain.sink->EndOfStreamCount(), 1);
  // This sample carries no attached type and would be fine by itself; it is refused because the
  // earlier error is remembered.
  EXPECT_EQ(chain.source->Send(Spec(8, 2)), VFW_E_RUNTIME_ERROR);
  EXPECT_EQ(chain.sink->SampleCount(), 0u);
  // A flush alone clears the remembered error, with no stop or reconnection, and the next sample
  // is delivered as usual.
  ASSERT_EQ(chain.source->SendBeginFlush(), S_OK);
  ASSERT_EQ(chain.source->SendEndFlush(), S_OK);
  EXPECT_EQ(chain.source->Send(Spec(8, 3)), S_OK);
  EXPECT_EQ(chain.sink->SampleCount(), 1u);
}
