// Mivo BufferFilter in front of a sink that blocks: upstream runs ahead until the pool is used up,
// and stop, flush and seek get everyone out of their waits without a deadlock or a leak.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "buffer_test_fixture.h"

using namespace mivo_test;

namespace {

CMediaType Stereo44() { return PcmType(44100, 2); }

// Upstream's streaming thread: every call of the source runs on it, in order.
struct Upstream {
  // Each slot starts as E_PENDING, so a Send that has not returned yet cannot pass for S_OK or for
  // a refusal. The vector gets its full size here, because the streaming thread writes into it by
  // index: sample numbers must stay below 32.
  explicit Upstream(BufferGraph& g) : graph(g), results(32, E_PENDING) {}
  void Send(int i) {
    thread.Post([this, i] { results[i] = graph.source->Send(Numbered(i)); });
  }
  void Post(std::function<void()> call) { thread.Post(std::move(call)); }
  BufferGraph& graph;
  std::vector<HRESULT> results;
  // Declared last and so destroyed first, while the graph reference and the results its jobs use
  // still exist.
  JobThread thread;
};

// The count can go below zero, so the starting value is one no test here expects; a getter that
// wrote nothing would show.
LONG FreeBuffers(BufferGraph& g) {
  LONG free = -100;
  EXPECT_EQ(g.control->GetFreeBufferCount(&free), S_OK);
  return free;
}

std::vector<int> Numbers(const std::vector<ReceivedSample>& samples) {
  std::vector<int> v;
  for (const ReceivedSample& s : samples) v.push_back(NumberOf(s));
  return v;
}

}  // namespace

TEST(BufferDecoupling, UpstreamRunsAheadUntilThePoolIsUsedThenEverythingFollowsInOrder) {
  BufferGraph g(Stereo44(), 2, 4096, 3);  // a pool of three
  g.sink->Block();
  g.Run();
  Upstream up(g);

  up.Send(0);
  ASSERT_TRUE(up.thread.WaitDone(1, kBound)) << "the first Receive returns while downstream holds the sample";
  ASSERT_TRUE(g.sink->WaitUntilBlocked(kBound));
  EXPECT_EQ(FreeBuffers(g), 3) << "the worker took it off the queue";
  up.Send(1);
  ASSERT_TRUE(up.thread.WaitDone(2, kBound));
  EXPECT_EQ(FreeBuffers(g), 2);
  up.Send(2);
  ASSERT_TRUE(up.thread.WaitDone(3, kBound));
  EXPECT_EQ(FreeBuffers(g), 1) << "counted against the setting, not the buffer downstream holds";

  up.Post([&] { g.source->SendNewSegment(50000, 900000, 2.0); });
  ASSERT_TRUE(up.thread.WaitDone(4, kBound));
  // The free count is the setting minus the queued entries, with no floor at zero: samples 1 and 2
  // plus two entries for the segment make four, and 3 - 4 = -1.
  EXPECT_EQ(FreeBuffers(g), -1) << "a queued new segment takes two entries";
  up.Send(3);
  // Every buffer is queued or downstream: this Receive must wait (and a control call with it).
  EXPECT_FALSE(up.thread.WaitDone(5, 300)) << "upstream did not wait for a free buffer";
  // Queued on the same thread behind the waiting Send, so the end of stream cannot overtake sample
  // 3.
  up.Post([&] { g.source->SendEndOfStream(); });

  g.sink->Unblock();
  ASSERT_TRUE(up.thread.WaitDone(6, kBound));
  ASSERT_TRUE(g.sink->WaitForEndOfStream(kBound));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(up.results[i], S_OK) << i;
  EXPECT_EQ(Numbers(g.sink->Samples()), (std::vector<int>{0, 1, 2, 3}));
  using E = SinkEvent;
  // The segment must arrive between samples 2 and 3, where it was sent: it travels through the
  // queue with the samples instead of passing them.
  EXPECT_EQ(g.sink->Events(),
            (std::vector<E>{E::Sample, E::Sample, E::Sample, E::NewSegment, E::Sample, E::EndOfStream}));
  EXPECT_EQ(g.sink->segmentStart, 50000);
  EXPECT_EQ(g.sink->segmentStop, 900000);
  EXPECT_EQ(g.sink->segmentRate, 2.0);
  EXPECT_EQ(FreeBuffers(g), 3);
  // The expected bytes are rebuilt from each sample's number, so a buffer reused while its sample
  // was still queued would show here.
  for (const ReceivedSample& s : g.sink->Samples()) EXPECT_EQ(s.payload, Payload(NumberOf(s), 256));
}

enum class Interruption { Stop, Flush, Seek };

TEST(BufferDecoupling, StopFlushAndSeekReleaseUpstreamAndTheWorkerWithoutLeaks) {
  for (Interruption how : {Interruption::Stop, Interruption::Flush, Interruption::Seek}) {
    SCOPED_TRACE(how == Interruption::Stop ? "stop" : how == Interruption::Flush ? "flush" : "seek");
    // Taken before the graph exists and compared after the scope below has destroyed it, so
    // whatever is left over belongs to this round.
    const LONG liveBefore = CBaseObject::ObjectsActive();
    {
      // Sample 0 sits in the blocked sink, sample 1 waits in the queue, and sample 2 finds neither
      // of the two buffers free.
      BufferGraph g(Stereo44(), 2, 4096, 2);  // a pool of two
      g.sink->Block();
      g.Run();
      {
        // This scope ends before the sink is unblocked, so the sends further down have no second
        // sending thread beside them.
        Upstream up(g);
        up.Send(0);
        ASSERT_TRUE(g.sink->WaitUntilBlocked(kBound)) << "the worker is inside downstream's Receive";
        up.Send(1);
        up.Send(2);
        ASSERT_TRUE(up.thread.WaitDone(2, kBound));
        EXPECT_FALSE(up.thread.WaitDone(3, 300)) << "upstream should be waiting for a free buffer";

        if (how == Interruption::Stop) {
          g.Stop();
        } else {
          HRESULT hr = E_PENDING;
          // Sent from this thread, since the streaming thread is still held inside its third Send
          // and the flush is what has to free it.
          CallBounded([&] { hr = g.source->SendBeginFlush(); }, kBound, "BeginFlush");
          EXPECT_EQ(hr, S_OK);
        }
        ASSERT_TRUE(up.thread.WaitDone(3, kBound)) << "upstream still waits";
        // A flush refuses the waiting sample. A stop may first let it have a buffer that the
        // stopped sink gave back, and then drops it from the queue: either way it never arrives.
        if (how != Interruption::Stop) {
          EXPECT_NE(up.results[2], S_OK) << "the waiting sample must not be taken";
        }
        if (how != Interruption::Stop) {
          HRESULT hr = E_PENDING;
          // Sent only after the waiting Send has returned, so that sample cannot slip in behind
          // the end of the flush.
          CallBounded([&] { hr = g.source->SendEndFlush(); }, kBound, "EndFlush");
          EXPECT_EQ(hr, S_OK);
        }
      }
      EXPECT_EQ(Numbers(g.sink->Samples()), (std::vector<int>{0})) << "queued samples never reach downstream";

      g.sink->Unblock();
      // After a flush or a seek the graph is still running; only a stop needs a new start before
      // samples pass again.
      if (how == Interruption::Stop) g.Run();
      if (how == Interruption::Seek) {
        ASSERT_EQ(g.source->SendNewSegment(200000, 400000, 1.0), S_OK);
      }
      ASSERT_EQ(g.source->Send(Numbered(20)), S_OK);
      auto got = g.Drain();
      EXPECT_EQ(Numbers(got), (std::vector<int>{0, 20}));
      LONG free = 0;
      EXPECT_EQ(g.control->GetFreeBufferCount(&free), S_OK);
      EXPECT_EQ(free, 2);
      std::vector<SinkEvent> events = g.sink->Events();
      if (how == Interruption::Seek) {
        using E = SinkEvent;
        // The last two samples are number 20 and the marker Drain sends, which it leaves out of
        // the list it returns.
        EXPECT_EQ(events, (std::vector<E>{E::Sample, E::BeginFlush, E::EndFlush, E::NewSegment, E::Sample, E::Sample}));
      }
      g.Stop();
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), liveBefore) << "our source and sink leaked";
    EXPECT_EQ(CanUnloadNowBesideExe(), S_OK) << "an object of mivo.ax is still alive";
  }
}

TEST(BufferDecoupling, ControlCallsDuringStateChangesNeverTouchAGoneQueue) {
  BufferGraph g(Stereo44(), 2, 4096, 2);
  JobThread poller;
  std::atomic<bool> stop{false};
  poller.Post([&] {
    while (!stop) {
      LONG free = 0;
      // The results are ignored because they depend on which state the call happens to meet; the
      // test is that the calls return while the queue comes and goes.
      g.control->GetFreeBufferCount(&free);
      g.control->SetDeliveryPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    }
  });
  for (int i = 0; i < 40; ++i) {
    g.Run();
    ASSERT_EQ(g.source->Send(Numbered(i)), S_OK);
    g.Stop();
  }
  // Set before the wait, as the poller's single job ends only when it sees the flag.
  stop = true;
  ASSERT_TRUE(poller.WaitDone(1, kBound));
}
