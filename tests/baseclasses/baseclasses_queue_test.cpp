// COutputQueue delivering to our sink, and CPosPassThru passing seeking to the upstream pin.
#include <cmath>

#include "baseclasses_filters.h"
#include "mivo_module.h"

using namespace mivo_test;

namespace {

// Release returns the count that remains after it, so the pair reports how many references existed
// before the call: with only the test's own left, the count goes to 2 and back, and the result is
// 1. The pointer must not be null.
LONG Refs(IMediaSample* s) {
  s->AddRef();
  return static_cast<LONG>(s->Release());
}

// Our source connected straight to our sink, both paused: the source's allocator hands out
// the samples a test queues, and the sink records what the queue delivers.
struct QueueFixture {
  // The sink is paused before the source, so downstream is ready to receive before a test can take
  // a buffer from the source's allocator.
  QueueFixture() {
    source = CTestSource::Create(Pcm(), 4, 256);
    sink = CTestSink::Create();
    CMediaType mt = Pcm();
    EXPECT_EQ(source->OutputPin()->Connect(sink->InputPin(), &mt), S_OK);
    EXPECT_EQ(sink->Pause(), S_OK);
    EXPECT_EQ(source->Pause(), S_OK);
  }
  // Unblock comes first so that a delivery still held in the sink can return before Stop. Each pin
  // is disconnected on its own, because IPin::Disconnect breaks only the end it is called on.
  ~QueueFixture() {
    sink->Unblock();
    sink->Stop();
    source->Stop();
    source->OutputPin()->Disconnect();
    sink->InputPin()->Disconnect();
    sink->Release();
    source->Release();
  }
  // The caller owns one reference to the result, and handing the sample to COutputQueue::Receive
  // gives that reference away. GetBuffer is called without flags, so it waits when all buffers are
  // out; tests that keep extra references must return them. A failed GetBuffer is reported and
  // yields null.
  IMediaSample* Sample(uint8_t tag) {
    IMediaSample* s = nullptr;
    EXPECT_EQ(source->Allocator()->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    if (s) {
      EXPECT_EQ(FillSample(s, Spec(8, tag)), S_OK);
    }
    return s;
  }
  // Identifies each recorded sample by its first payload byte. An empty payload reads as 0, which
  // is why the tests number their samples from 1.
  std::vector<uint8_t> Tags() {
    std::vector<uint8_t> tags;
    for (const ReceivedSample& r : sink->Samples()) tags.push_back(r.payload.empty() ? 0 : r.payload[0]);
    return tags;
  }
  CTestSource* source;
  CTestSink* sink;
};

}  // namespace

TEST_F(BaseClassesTest, OutputQueueKeepsTheOrderOfSamplesSegmentsAndEndOfStream) {
  QueueFixture f;
  // The constructor can report failure only through this variable, so it starts as S_OK and is
  // checked before the queue is used.
  HRESULT hr = S_OK;
  auto* q = new COutputQueue(f.sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(q->Receive(f.Sample(1)), S_OK);
  EXPECT_EQ(q->Receive(f.Sample(2)), S_OK);
  q->NewSegment(10, 20, 0.5);
  EXPECT_EQ(q->Receive(f.Sample(3)), S_OK);
  q->EOS();
  // Delivery runs on the queue's worker thread, so nothing recorded may be compared yet. End of
  // stream was queued last; once it arrives, everything ahead of it has been recorded too.
  ASSERT_TRUE(f.sink->WaitForEndOfStream(kBound)) << "end of stream never arrived";
  EXPECT_EQ(f.sink->Events(), (std::vector<SinkEvent>{SinkEvent::Sample, SinkEvent::Sample, SinkEvent::NewSegment,
                                                      SinkEvent::Sample, SinkEvent::EndOfStream}));
  EXPECT_EQ(f.Tags(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(f.sink->segmentStart, 10);
  EXPECT_EQ(f.sink->segmentStop, 20);
  EXPECT_EQ(f.sink->segmentRate, 0.5);
  // The queue goes before the fixture, which is destroyed at the end of the scope, because the
  // queue still delivers to the sink's pin.
  delete q;
}

TEST_F(BaseClassesTest, OutputQueueKeepsADownstreamFailureUntilAFlushEnds) {
  QueueFixture f;
  HRESULT hr = S_OK;
  auto* q = new COutputQueue(f.sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  // Set before the first sample is queued, so the call that Block holds returns E_FAIL once it is
  // let go.
  f.sink->receiveResult = E_FAIL;
  f.sink->Block();
  EXPECT_EQ(q->Receive(f.Sample(1)), S_OK);
  ASSERT_TRUE(f.sink->WaitUntilBlocked(kBound));
  IMediaSample* second = f.Sample(2);
  // Receive uses up one reference; this extra one keeps the sample alive, so that its count can be
  // read after the flush.
  second->AddRef();
  EXPECT_EQ(q->Receive(second), S_OK);
  // The worker takes the second sample only after the first one's refusal is kept.
  HANDLE popped = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Registered while the worker is still held with sample 1, so the next pop it can signal is that
  // of sample 2. Without this wait, the Receive of sample 3 could run before the failure is stored
  // and return S_OK.
  q->SetPopEvent(popped);
  f.sink->Unblock();
  ASSERT_EQ(WaitForSingleObject(popped, kBound), WAIT_OBJECT_0);

  // The stored failure goes straight back to the caller. The segment and end of stream that follow
  // are swallowed as well: the event list below holds only sample 1 and the two flush calls.
  EXPECT_EQ(q->Receive(f.Sample(3)), E_FAIL);
  q->NewSegment(0, 100, 1.0);
  q->EOS();
  q->BeginFlush();
  q->EndFlush();
  EXPECT_EQ(Refs(second), 1) << "the undelivered sample was released";
  second->Release();
  EXPECT_EQ(f.sink->Events(), (std::vector<SinkEvent>{SinkEvent::Sample, SinkEvent::BeginFlush, SinkEvent::EndFlush}));

  // The sink accepts samples again, but it is the flush that cleared the stored failure. The tags
  // end as 1 and 4: sample 1 was recorded although refused, while 2 and 3 never arrived.
  f.sink->receiveResult = S_OK;
  EXPECT_EQ(q->Receive(f.Sample(4)), S_OK);
  q->EOS();
  ASSERT_TRUE(f.sink->WaitForEndOfStream(kBound));
  EXPECT_EQ(f.Tags(), (std::vector<uint8_t>{1, 4}));
  delete q;
  // Closed only after the queue is gone, since the worker may signal the event for as long as it
  // runs.
  CloseHandle(popped);
}

// What waits in the list while downstream holds the worker is discarded by a flush, and the
// flush frees the worker.
TEST_F(BaseClassesTest, OutputQueueFlushDiscardsWhatIsQueued) {
  QueueFixture f;
  HRESULT hr = S_OK;
  auto* q = new COutputQueue(f.sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  f.sink->Block();
  EXPECT_EQ(q->Receive(f.Sample(1)), S_OK);
  ASSERT_TRUE(f.sink->WaitUntilBlocked(kBound)) << "the first sample never reached the sink";
  IMediaSample* s2 = f.Sample(2);
  IMediaSample* s3 = f.Sample(3);
  // One extra reference each, because Receive gives the original ones to the queue. A count of 1
  // after the flush then means that the queue has let go.
  s2->AddRef();
  s3->AddRef();
  EXPECT_EQ(q->Receive(s2), S_OK);
  EXPECT_EQ(q->Receive(s3), S_OK);
  q->BeginFlush();
  q->EndFlush();
  EXPECT_EQ(Refs(s2), 1);
  EXPECT_EQ(Refs(s3), 1);
  s2->Release();
  s3->Release();

  // The flush has already freed the worker from sample 1; the block is lifted so that sample 4 can
  // pass.
  f.sink->Unblock();
  EXPECT_EQ(q->Receive(f.Sample(4)), S_OK);
  q->EOS();
  ASSERT_TRUE(f.sink->WaitForEndOfStream(kBound));
  EXPECT_EQ(f.sink->Events(), (std::vector<SinkEvent>{SinkEvent::Sample, SinkEvent::BeginFlush, SinkEvent::EndFlush,
                                                      SinkEvent::Sample, SinkEvent::EndOfStream}));
  EXPECT_EQ(f.Tags(), (std::vector<uint8_t>{1, 4}));
  delete q;
}

// End of stream between BeginFlush and EndFlush belongs to the discarded data and never goes out.
TEST_F(BaseClassesTest, OutputQueueDropsEndOfStreamDuringAFlush) {
  QueueFixture f;
  HRESULT hr = S_OK;
  auto* q = new COutputQueue(f.sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  q->BeginFlush();
  // If this end of stream were kept, it would satisfy the wait below too early. The exact event
  // list catches that, as it allows a single end of stream, after the sample.
  q->EOS();
  q->EndFlush();
  EXPECT_EQ(q->Receive(f.Sample(1)), S_OK);
  q->EOS();
  ASSERT_TRUE(f.sink->WaitForEndOfStream(kBound)) << "the end of stream after the flush never arrived";
  EXPECT_EQ(f.sink->Events(), (std::vector<SinkEvent>{SinkEvent::BeginFlush, SinkEvent::EndFlush, SinkEvent::Sample,
                                                      SinkEvent::EndOfStream}));
  delete q;
}

// Downstream holds the worker while the queue is destroyed, then refuses what it held: whatever
// was queued behind is released undelivered, by the worker or by the destructor.
TEST_F(BaseClassesTest, DestroyingTheOutputQueueReleasesWhatIsQueued) {
  QueueFixture f;
  HRESULT hr = S_OK;
  auto* q = new COutputQueue(f.sink->InputPin(), &hr);
  ASSERT_EQ(hr, S_OK);
  // The refusal matters: with S_OK the worker could go on to deliver samples 2 and 3 once it is
  // freed, and the tags would no longer be just 1.
  f.sink->receiveResult = E_FAIL;
  f.sink->Block();
  EXPECT_EQ(q->Receive(f.Sample(1)), S_OK);
  ASSERT_TRUE(f.sink->WaitUntilBlocked(kBound)) << "the first sample never reached the sink";
  IMediaSample* s2 = f.Sample(2);
  IMediaSample* s3 = f.Sample(3);
  s2->AddRef();
  s3->AddRef();
  EXPECT_EQ(q->Receive(s2), S_OK);
  EXPECT_EQ(q->Receive(s3), S_OK);
  // The destructor has to wait for a worker that the sink still holds. Run on this thread, it
  // would never reach the Unblock below. Whichever of the two gets ahead, the expected result is
  // the same.
  CTestThread destroyer([q] {
    delete q;
    return S_OK;
  });
  f.sink->Unblock();
  ASSERT_TRUE(destroyer.Wait()) << "the destructor did not stop its worker";
  EXPECT_EQ(Refs(s2), 1);
  EXPECT_EQ(Refs(s3), 1);
  s2->Release();
  s3->Release();
  EXPECT_EQ(f.Tags(), (std::vector<uint8_t>{1})) << "a sample queued behind a refusal was delivered";
}

TEST_F(BaseClassesTest, OutputQueueOnAPinWithoutTransportFails) {
  CCopyFilter* filter = CCopyFilter::Create();
  HRESULT hr = S_OK;
  // The output pin offers no IMemInputPin to deliver to. Even so, new returns an object, so the
  // destructor must also cope with a queue whose construction failed.
  auto* q = new COutputQueue(filter->Out(), &hr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  delete q;
  filter->Release();
}

namespace {

// The seeking interface a pin answers, or null.
template <class I>
I* Query(IUnknown* unk, REFIID iid) {
  // The interface asked for by iid must be I, since the cast is unchecked. A pointer that is
  // returned carries a reference the caller has to release.
  I* p = nullptr;
  if (FAILED(unk->QueryInterface(iid, reinterpret_cast<void**>(&p)))) return nullptr;
  return p;
}

}  // namespace

TEST_F(BaseClassesTest, PositionPassThroughWithoutSeekingUpstreamAnswersNotImplemented) {
  CCopyFilter* filter = CCopyFilter::Create();
  auto* seeking = Query<IMediaSeeking>(filter->Out(), IID_IMediaSeeking);
  ASSERT_NE(seeking, nullptr);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL) << "unconnected input";
  // The pass-through is part of the pin: same identity, same reference count.
  auto* pin = Query<IPin>(seeking, IID_IPin);
  EXPECT_EQ(pin, filter->Out());
  if (pin) pin->Release();

  // Now an upstream pin exists but has no seeking interface, and the answer must be the same as
  // for an unconnected input.
  CTestSource* source = CTestSource::Create(Pcm());
  CMediaType mt = Pcm();
  ASSERT_EQ(source->OutputPin()->Connect(filter->In(), &mt), S_OK);
  EXPECT_EQ(seeking->GetDuration(&duration), E_NOTIMPL) << "upstream pin without IMediaSeeking";
  auto* position = Query<IMediaPosition>(filter->Out(), IID_IMediaPosition);
  ASSERT_NE(position, nullptr);
  REFTIME length = 0;
  EXPECT_EQ(position->get_Duration(&length), E_NOTIMPL);
  position->Release();
  seeking->Release();
  source->OutputPin()->Disconnect();
  filter->In()->Disconnect();
  source->Release();
  filter->Release();
}

TEST_F(BaseClassesTest, PositionPassThroughReachesThePlatformParserUpstream) {
  const int rate = 8000;
  // Two seconds of mono at 8000 Hz make 16000 samples, which is the duration of 20000000 units of
  // 100 ns expected below. The values wrap in the cast to 16 bits; the test depends only on their
  // number.
  std::vector<int16_t> pcm(static_cast<size_t>(rate * 2));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 13);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"mivo_baseclasses_seeking.wav";
  ASSERT_TRUE(WriteWavFile(path, rate, 1, pcm));
  {
    // The graph lives in an inner scope so that it and the reader have let go of the file before
    // DeleteFileW runs.
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    IBaseFilter* reader = nullptr;
    IBaseFilter* parser = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&reader)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_MivoTestWaveParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&parser)),
              S_OK);
    CCopyFilter* filter = CCopyFilter::Create();
    CTestSink* sink = CTestSink::Create();
    auto* file = Query<IFileSourceFilter>(reader, IID_IFileSourceFilter);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(graph.Add(reader, L"reader"), S_OK);
    // The file is loaded before the reader is connected, because the reader's output pin has no
    // media type to offer without one.
    ASSERT_EQ(file->Load(path.c_str(), nullptr), S_OK);
    file->Release();
    ASSERT_EQ(graph.Add(parser, L"parser"), S_OK);
    ASSERT_EQ(graph.Add(filter, L"copy"), S_OK);
    ASSERT_EQ(graph.Add(sink, L"sink"), S_OK);
    ASSERT_EQ(graph.Connect(reader, parser), S_OK);
    ASSERT_EQ(graph.Connect(parser, filter), S_OK);
    ASSERT_EQ(graph.Connect(filter, sink), S_OK);

    IPin* upstream = nullptr;
    ASSERT_EQ(filter->In()->ConnectedTo(&upstream), S_OK);
    auto* theirs = Query<IMediaSeeking>(upstream, IID_IMediaSeeking);
    auto* ours = Query<IMediaSeeking>(filter->Out(), IID_IMediaSeeking);
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(ours, nullptr);

    // The starting values differ, so the two cannot compare equal if neither call writes a result.
    LONGLONG durationOurs = -1, durationTheirs = -2;
    EXPECT_EQ(ours->GetDuration(&durationOurs), theirs->GetDuration(&durationTheirs));
    EXPECT_EQ(durationOurs, durationTheirs);
    EXPECT_EQ(durationOurs, 20000000);
    DWORD capsOurs = 0, capsTheirs = 0;
    EXPECT_EQ(ours->GetCapabilities(&capsOurs), theirs->GetCapabilities(&capsTheirs));
    EXPECT_EQ(capsOurs, capsTheirs);

    // Half a second and one and a half seconds, both inside the two-second file. They are set
    // through our pin and read back from the upstream pin, which proves that the call was
    // forwarded and not just remembered here.
    LONGLONG current = 5000000, stop = 15000000;
    EXPECT_EQ(ours->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    LONGLONG seenCurrent = 0, seenStop = 0;
    ASSERT_EQ(theirs->GetPositions(&seenCurrent, &seenStop), S_OK);
    EXPECT_EQ(seenCurrent, 5000000);
    EXPECT_EQ(seenStop, 15000000);
    LONGLONG oursStop = 0;
    EXPECT_EQ(ours->GetStopPosition(&oursStop), theirs->GetStopPosition(&seenStop));
    EXPECT_EQ(oursStop, seenStop);

    // While our input flushes, queries are answered here: upstream may be holding its own lock to
    // flush us, and a renderer asks from inside our calls to it.
    ASSERT_EQ(filter->In()->BeginFlush(), S_OK);
    EXPECT_EQ(ours->GetStopPosition(&oursStop), VFW_E_WRONG_STATE);
    EXPECT_EQ(ours->GetDuration(&durationOurs), VFW_E_WRONG_STATE);
    ASSERT_EQ(filter->In()->EndFlush(), S_OK);
    // The refusal ends with the flush: the same query reaches upstream again and returns the stop
    // position set earlier.
    EXPECT_EQ(ours->GetStopPosition(&oursStop), S_OK);
    EXPECT_EQ(oursStop, seenStop);

    // IMediaPosition goes the same way: the upstream pin's answer, or E_NOTIMPL without one.
    auto* oursPosition = Query<IMediaPosition>(filter->Out(), IID_IMediaPosition);
    ASSERT_NE(oursPosition, nullptr);
    auto* theirsPosition = Query<IMediaPosition>(upstream, IID_IMediaPosition);
    REFTIME length = 0;
    // Both outcomes are accepted, because the test does not fix whether the parser's pin offers
    // IMediaPosition. The lengths start at 0 and -1, so equality needs a real answer.
    if (theirsPosition) {
      REFTIME theirLength = -1;
      EXPECT_EQ(oursPosition->get_Duration(&length), theirsPosition->get_Duration(&theirLength));
      EXPECT_EQ(length, theirLength);
      theirsPosition->Release();
    } else {
      EXPECT_EQ(oursPosition->get_Duration(&length), E_NOTIMPL);
    }
    oursPosition->Release();
    ours->Release();
    theirs->Release();
    upstream->Release();

    // The graph drops its references and connections first; the test then gives back the ones it
    // got from creating each filter.
    graph.Release();
    sink->Release();
    filter->Release();
    parser->Release();
    reader->Release();
  }
  DeleteFileW(path.c_str());
}
