// IMivoStatistics read from another thread while the filter streams, stops, flushes and seeks:
// every read returns at once, also while downstream holds the streaming thread, and every
// snapshot is one consistent state of the counters.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "library_filters.h"
#include "statistics_feed.h"
#include "statistics_fixture.h"

using namespace mivo_test;

namespace {

// Input time of sample k in periods: mostly one period on, with a jump (repeats) and two frames
// at the time before them (a drop), so the pacers decide all three ways.
LONGLONG PeriodsOf(LONGLONG k) {
  static const int kSteps[8] = {1, 1, 1, 3, 1, 0, 0, 1};
  LONGLONG t = (k / 8) * 8;
  for (LONGLONG i = 0; i < k % 8; ++i) t += kSteps[i];
  return t;
}

// The filter's own row, if its test folder has one (tests/<filter>/statistics_feed.cpp).
const OwnFeed* OwnFeedOf(const LibraryFilter& f) {
  for (const OwnFeed& own : OwnFeedRows()) {
    if (*own.clsid == *f.clsid) return &own;
  }
  return nullptr;
}

// Its own feed, or its medium's: 32 kHz mono blocks of 10 ms, or 32 x 24 YUY2 frames at 25 fps,
// one sample in flight, two for a filter that delivers from a queue of its own.
Feed FeedFor(const LibraryFilter& f) {
  const OwnFeed* own = OwnFeedOf(f);
  if (own && own->feed) return *own->feed;
  const LONGLONG inFlight = f.record->delivery == mivo::Delivery::FromWorker ? 2 : 1;
  if (f.video) {
    return {VideoType(MEDIASUBTYPE_YUY2, kFeedFrameWidth, kFeedFrameHeight, 400000), kFeedYuy2Bytes, kFeedYuy2Bytes,
            400000, inFlight};
  }
  return {PcmType(32000, 1), 640, 640, 100000, inFlight};
}

// Its own settings for these tests, if it has any.
void Configure(const LibraryFilter& f, const ComPtr<IBaseFilter>& filter) {
  const OwnFeed* own = OwnFeedOf(f);
  if (own && own->configure) own->configure(filter);
}

// Runs at the end of a scope, also when an assertion leaves it early.
template <typename F>
struct AtExit {
  F f;
  ~AtExit() { f(); }
};
template <typename F>
AtExit<F> MakeAtExit(F f) {
  return AtExit<F>{f};
}

// What must hold in every snapshot, given where each count is made; empty when it does.
std::string Inconsistency(const MIVO_STATISTICS& s, const Feed& feed, DWORD parts) {
  const MIVO_STREAM_STATISTICS& st = s.stream;
  if (s.cbSize != sizeof(MIVO_STATISTICS) || s.parts != parts) return "header";
  for (LONGLONG n : st.notDelivered) {
    if (n < 0) return "a negative count";
  }
  const LONGLONG granted = st.samplesIn + s.pacer.framesRepeated;
  const LONGLONG accounted = st.samplesOut + NotDeliveredTotal(st) + s.buffering.queuedNow;
  if (granted < accounted) return "more samples out, not delivered or queued than came in";
  if (granted - accounted > feed.inFlight) return "samples lost between in and out";
  // Only a sample refused on arrival comes in without its bytes.
  if (st.bytesIn != static_cast<LONGLONG>(feed.bytes) * (st.samplesIn - st.notDelivered[MIVO_NOT_STREAMING])) {
    return "bytes in do not match samples in";
  }
  if (st.bytesOut != feed.outBytes * st.samplesOut) return "bytes out do not match samples out";
  if (st.discontinuities != 0) return "discontinuities";
  if (st.samplesIn - st.notDelivered[MIVO_NOT_STREAMING] > 0) {
    if (st.lastTimesIn != (MIVO_TIME_START | MIVO_TIME_STOP)) return "flags in";
    if (st.lastStopIn - st.lastStartIn != feed.period || st.lastStartIn % feed.period != 0) return "times in";
  }
  if (st.samplesOut > 0) {
    if (st.lastTimesOut != (MIVO_TIME_START | MIVO_TIME_STOP)) return "flags out";
    if (st.lastStopOut - st.lastStartOut != feed.period || st.lastStartOut % feed.period != 0) return "times out";
  }
  if (s.buffering.queuedNow < 0 || s.buffering.mostQueued < s.buffering.queuedNow) return "queue";
  if (parts & MIVO_PART_BUFFERING) {
    if (s.buffering.samplesSkipped != st.notDelivered[MIVO_DROPPED] - s.pacer.framesDropped) return "skipped";
  }
  if (parts & MIVO_PART_AUDIO_RESAMPLE) {
    // Frames are counted once a block is copied: after its arrival, before its delivery.
    const LONGLONG frames = static_cast<LONGLONG>(feed.bytes) / 2;
    const LONGLONG converted = s.audioResample.inputFrames / frames;
    if (s.audioResample.inputFrames != s.audioResample.outputFrames) return "frames in and out";
    if (converted > st.samplesIn - st.notDelivered[MIVO_NOT_STREAMING]) return "frames in and samples in";
    if (converted < st.samplesOut) return "frames out and samples out";
  }
  if (parts & MIVO_PART_PACER) {
    const MIVO_PACER_STATISTICS& p = s.pacer;
    if (p.framesDropped > p.framesPaced || p.framesDropped != st.notDelivered[MIVO_DROPPED]) return "drops";
    if (p.framesPaced > st.samplesIn) return "paced";
    const LONGLONG kept = p.framesDropped < MIVO_DROPPED_FRAMES_KEPT ? p.framesDropped : MIVO_DROPPED_FRAMES_KEPT;
    for (LONGLONG i = 0; i < kept; ++i) {
      if (p.droppedFrameNumbers[i] >= p.framesPaced ||
          (i > 0 && p.droppedFrameNumbers[i] <= p.droppedFrameNumbers[i - 1]))
        return "dropped frame numbers";
    }
  }
  return {};
}

// Reads as fast as it can on a thread of its own until told to stop; records the first
// inconsistency, and signals each read that saw more samples delivered than the last.
class Reader {
 public:
  Reader(IMivoStatistics* statistics, const Feed& feed, DWORD parts)
      : m_statistics(statistics), m_feed(feed), m_parts(parts) {
    m_thread.Post([this] { Run(); });
  }
  ~Reader() { m_stop = true; }
  // True once a read has seen at least count samples out, false when the bound runs out.
  bool WaitForOut(LONGLONG count) {
    const ULONGLONG deadline = GetTickCount64() + kStatsBound;
    while (m_lastOut.load() < count) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      WaitForSingleObject(m_progress.handle, static_cast<DWORD>(deadline - now));
    }
    return true;
  }
  long long Reads() const { return m_reads.load(); }
  std::string Failure() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
  }

 private:
  void Run() {
    while (!m_stop) {
      MIVO_STATISTICS s = {};
      s.cbSize = sizeof s;
      if (m_statistics->GetStatistics(&s) != S_OK) {
        Fail("GetStatistics failed");
        continue;
      }
      ++m_reads;
      const std::string why = Inconsistency(s, m_feed, m_parts);
      if (!why.empty()) Fail(why + Describe(s));
      if (s.stream.samplesOut != m_lastOut.exchange(s.stream.samplesOut)) SetEvent(m_progress.handle);
    }
  }
  static std::string Describe(const MIVO_STATISTICS& s) {
    const MIVO_STREAM_STATISTICS& st = s.stream;
    return " (in " + std::to_string(st.samplesIn) + ", out " + std::to_string(st.samplesOut) + ", not delivered " +
           std::to_string(NotDeliveredTotal(st)) + ", queued " + std::to_string(s.buffering.queuedNow) + ", repeated " +
           std::to_string(s.pacer.framesRepeated) + ")";
  }
  void Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failure.empty()) m_failure = why;
  }

  IMivoStatistics* m_statistics;
  const Feed m_feed;
  const DWORD m_parts;
  struct Event {
    HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
  } m_progress;  // auto-reset: samplesOut changed
  std::atomic<bool> m_stop{false};
  std::atomic<long long> m_reads{0};
  std::atomic<LONGLONG> m_lastOut{0};
  std::mutex m_mutex;  // guards m_failure
  std::string m_failure;
  JobThread m_thread;  // last: it finishes Run before anything else goes
};

class StatisticsWhileStreaming : public testing::TestWithParam<LibraryFilter> {};

std::string FilterName(const testing::TestParamInfo<LibraryFilter>& info) { return info.param.name; }

}  // namespace

TEST_P(StatisticsWhileStreaming, EverySnapshotIsConsistentThroughStopsFlushesAndSeeks) {
  const LibraryFilter& f = GetParam();
  const Feed feed = FeedFor(f);
  StatsGraph g(*f.clsid, feed.type, Sink::NullRenderer);
  Configure(f, g.filter);
  ASSERT_EQ(g.Connect(), S_OK);
  const DWORD parts = g.Read().parts;
  Reader reader(g.statistics.Get(), feed, parts);

  std::atomic<bool> streaming{true};
  std::atomic<long long> sent{0};
  {
    JobThread upstream;
    // Stopped too, so an early failed assertion does not leave the job held by a paused renderer.
    const auto stopStreaming = MakeAtExit([&] {
      streaming = false;
      g.Stop();
    });
    upstream.Post([&] {
      for (LONGLONG k = 0; streaming; ++k) {
        SampleSpec spec = Frame(feed.bytes, PeriodsOf(k) * feed.period, (PeriodsOf(k) + 1) * feed.period);
        // Stopped, the source has no buffers to send: nothing to stream, so do not spin.
        if (g.source->Send(spec) == VFW_E_NOT_COMMITTED) Sleep(1);
        ++sent;
      }
    });
    // The renderer completes its start once a sample reaches it: S_FALSE until then.
    ASSERT_TRUE(SUCCEEDED(g.Run()));
    constexpr int kCycles = 64;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      ASSERT_TRUE(reader.WaitForOut(g.Read().stream.samplesOut + 20)) << "no samples out in cycle " << cycle;
      switch (cycle % 4) {
        case 0:
          g.Flush();
          break;
        case 1:
          g.Flush(true);  // a seek
          break;
        case 2:
          ASSERT_TRUE(SUCCEEDED(g.Pause()));
          ASSERT_TRUE(SUCCEEDED(g.Run()));
          break;
        case 3:
          ASSERT_EQ(g.Stop(), S_OK);
          ASSERT_TRUE(SUCCEEDED(g.Run()));
          break;
      }
      ASSERT_EQ(reader.Failure(), "") << "in cycle " << cycle;
    }
    ASSERT_EQ(g.Stop(), S_OK);
    streaming = false;
    ASSERT_TRUE(upstream.WaitDone(1, kStatsBound));
  }
  EXPECT_EQ(reader.Failure(), "");
  // Quiet now: nothing in flight, so every sample is accounted for exactly.
  const MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.stream.samplesIn + s.pacer.framesRepeated,
            s.stream.samplesOut + NotDeliveredTotal(s.stream) + s.buffering.queuedNow);
  EXPECT_EQ(s.buffering.queuedNow, 0);
  printf("[ STATS    ] %s: %lld samples sent, %lld reads\n", f.name, sent.load(), reader.Reads());
}

// Downstream holds the streaming thread inside its Receive (and with it the filter's receive
// lock); a read, a Reset and IAMDroppedFrames still return at once.
TEST_P(StatisticsWhileStreaming, ReadsReturnWhileDownstreamBlocksTheStreamingThread) {
  const LibraryFilter& f = GetParam();
  const Feed feed = FeedFor(f);
  StatsGraph g(*f.clsid, feed.type, Sink::Test, 2, 65536);
  Configure(f, g.filter);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  g.sink->Block();
  {
    JobThread upstream;
    const auto release = MakeAtExit([&] {
      g.sink->Unblock();
      g.Stop();
    });
    // Enough samples to fill every buffer, so upstream ends up waiting too.
    upstream.Post([&] {
      for (LONGLONG k = 0; k < 12; ++k) {
        g.source->Send(Frame(feed.bytes, k * feed.period, (k + 1) * feed.period));
      }
    });
    ASSERT_TRUE(g.sink->WaitUntilBlocked(kStatsBound));
    EXPECT_FALSE(upstream.WaitDone(1, 200)) << "upstream should be held";
    for (int i = 0; i < 100; ++i) {
      MIVO_STATISTICS s = {};
      CallBounded(
          [&] {
            s.cbSize = sizeof s;
            EXPECT_EQ(g.statistics->GetStatistics(&s), S_OK);
          },
          2000, "GetStatistics while downstream blocks");
      EXPECT_GE(s.stream.samplesIn, 1);
    }
    CallBounded([&] { EXPECT_EQ(g.statistics->Reset(), S_OK); }, 2000, "Reset while downstream blocks");
    ComPtr<IAMDroppedFrames> dropped;
    if (g.filter.As(IID_IAMDroppedFrames, &dropped) == S_OK) {
      long n = 0;
      CallBounded([&] { EXPECT_EQ(dropped->GetNumDropped(&n), S_OK); }, 2000, "GetNumDropped while downstream blocks");
      CallBounded([&] { EXPECT_EQ(dropped->GetNumNotDropped(&n), S_OK); }, 2000,
                  "GetNumNotDropped while downstream blocks");
    }
    ASSERT_EQ(g.Stop(), S_OK);  // releases the sink and with it upstream
    ASSERT_TRUE(upstream.WaitDone(1, kStatsBound));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, StatisticsWhileStreaming, testing::ValuesIn(kLibraryFilters), FilterName);
