// Every counter of IMivoStatistics, checked exactly: each filter driven by our source through a
// stream with known drops, repeats, silence, skips and refusals, into our sink.
#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>

#include <cstdlib>

#include "library_filters.h"
#include "resample_plan.h"
#include "statistics_fixture.h"

using namespace mivo_test;

namespace {

CMediaType Stereo44() { return PcmType(44100, 2); }
CMediaType Mono32() { return PcmType(32000, 1); }
constexpr int kFrameWidth = 32, kFrameHeight = 24;
// YUY2 takes two bytes per pixel, so a frame is 32 * 24 * 2 = 1536 bytes.
constexpr size_t kYuy2Bytes = kFrameWidth * kFrameHeight * 2;
CMediaType Yuy2(REFERENCE_TIME avgTimePerFrame = 333333) {
  return VideoType(MEDIASUBTYPE_YUY2, kFrameWidth, kFrameHeight, avgTimePerFrame);
}
// YV12 takes 12 bits per pixel, so this is 115200 bytes. It differs from the 1536 bytes of an
// input frame, so the byte counts in and out of that filter can't be mistaken for each other.
constexpr long kOutputPicture = 320 * 240 * 3 / 2;  // the video buffer filter's YV12 frame

// A sample refused on arrival: sent between the two halves of a flush.
HRESULT SendWhileFlushing(StatsGraph& g, const SampleSpec& spec) {
  // The flush calls are checked here, so the returned value is the sample's own result. Such a
  // sample counts in samplesIn, but the tests expect neither its bytes in bytesIn nor its times as
  // the last ones in.
  EXPECT_EQ(g.source->SendBeginFlush(), S_OK);
  const HRESULT hr = g.source->Send(spec);
  EXPECT_EQ(g.source->SendEndFlush(), S_OK);
  return hr;
}

// The samples the sink accepted, refused ones left out.
std::vector<ReceivedSample> Accepted(StatsGraph& g) {
  // The sink also records the samples it refuses, so the list is cut back to the first refuseAfter
  // entries. A negative refuseAfter means no limit, and the list is returned whole.
  std::vector<ReceivedSample> all = g.sink->Samples();
  if (g.sink->refuseAfter >= 0 && all.size() > static_cast<size_t>(g.sink->refuseAfter)) {
    all.resize(static_cast<size_t>(g.sink->refuseAfter));
  }
  return all;
}

// Adds up payload lengths as delivered, for comparison with the filter's own bytesOut.
LONGLONG BytesOf(const std::vector<ReceivedSample>& samples) {
  LONGLONG n = 0;
  for (const ReceivedSample& r : samples) n += r.actualLength;
  return n;
}

}  // namespace

// The offset of -1000000 is 0.1 s back, and 17640 bytes of 44.1 kHz 16-bit stereo also last 0.1 s.
// The first sample moves to -0.05..0.05 s and keeps 8820 bytes; the second ends exactly at zero
// and keeps none, yet is still delivered.
TEST(Statistics, TimeOffsetCountsCutsEmptiedSamplesAndRefusals) {
  StatsGraph g(CLSID_MivoTimeOffset, Stereo44());
  ComPtr<ITimeOffsetFilter> control;
  ASSERT_EQ(g.filter.As(IID_ITimeOffsetFilter, &control), S_OK);
  ASSERT_EQ(control->SetTimeOffset(-1000000), S_OK);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);

  EXPECT_EQ(g.source->Send(Timed(17640, 500000, 1500000, true)), S_OK);  // cut to its second half
  EXPECT_EQ(g.source->Send(Timed(17640, 0, 1000000)), S_OK);             // wholly before zero: emptied
  EXPECT_EQ(g.source->Send(Timed(400, -1, -1)), S_OK);                   // no times: unchanged
  EXPECT_EQ(g.source->Send(Timed(400, 2000000, -1)), S_OK);              // a start only
  // The sink takes four samples and answers later ones with receiveResult. This filter delivers
  // inside Receive, so the failure comes straight back from Send.
  g.sink->refuseAfter = 4;
  g.sink->receiveResult = E_FAIL;
  EXPECT_EQ(g.source->Send(Timed(400, 3000000, 4000000)), E_FAIL);
  EXPECT_EQ(SendWhileFlushing(g, Timed(400, 4000000, 5000000)), S_FALSE);
  ASSERT_EQ(g.Stop(), S_OK);

  const MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.parts, DWORD{MIVO_PART_STREAM | MIVO_PART_TIME_OFFSET});
  // Six samples in are four out plus the two ones among the undelivered: the downstream refusal
  // and the flush refusal. The input bytes hold three samples of 400, not four, because the
  // flushed one adds none. The last input times are those of the sample the sink refused, and the
  // last output times those of the last one it accepted.
  ExpectStream(s.stream, {6,
                          4,
                          17640 * 2 + 400 * 3,
                          8820 + 0 + 400 + 400,
                          {1, 0, 0, 1, 0, 0},
                          1,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          3000000,
                          4000000,
                          1000000,
                          1000001});  // the shifted sample carries the stop GetTime made up
  // A sample that loses its whole payload counts as emptied and not as cut too, so each counter is
  // 1.
  EXPECT_EQ(s.timeOffset.samplesCut, 1);
  EXPECT_EQ(s.timeOffset.samplesEmptied, 1);
  const std::vector<ReceivedSample> accepted = Accepted(g);
  ASSERT_EQ(accepted.size(), 4u);
  EXPECT_EQ(BytesOf(accepted), s.stream.bytesOut);
  ExpectLastOut(s.stream, accepted.back());
}

TEST(Statistics, BufferFilterCountsSkipsQueueDiscardsAndRefusals) {
  StatsGraph g(CLSID_MivoBufferFilter, Stereo44(), Sink::Test, 2, 4096);
  ComPtr<IBufferFilter> buffers;
  ComPtr<IBufferFilter2> skip;
  ASSERT_EQ(g.filter.As(IID_IBufferFilter, &buffers), S_OK);
  ASSERT_EQ(g.filter.As(IID_IBufferFilter2, &skip), S_OK);
  ASSERT_EQ(buffers->SetBufferCount(3), S_OK);  // one held downstream, two queued, then upstream waits
  ASSERT_EQ(skip->SetSkipFirstFrames(2), S_OK);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);

  // Sample k covers k * 10 ms to (k + 1) * 10 ms, so the times in the final check identify the
  // sample: 900000 is number 9.
  auto numbered = [](int k, size_t n = 1000) { return Timed(n, k * 100000LL, (k + 1) * 100000LL); };
  // Blocked from the start: a Receive already under way when the sink starts blocking would
  // block too and hold one more buffer.
  g.sink->Block();
  SampleSpec first = numbered(0);
  first.discontinuity = true;
  EXPECT_EQ(g.source->Send(first), S_OK);        // skipped
  EXPECT_EQ(g.source->Send(numbered(1)), S_OK);  // skipped
  SampleSpec third = numbered(2);
  third.discontinuity = true;
  EXPECT_EQ(g.source->Send(third), S_OK);
  // Without this wait sample 2 could still be in the queue when 4 and 5 are sent, and the exact
  // queue counts below would depend on thread timing.
  ASSERT_TRUE(g.sink->WaitUntilBlocked(kStatsBound)) << "the worker holds sample 2 inside downstream's Receive";
  EXPECT_EQ(g.source->Send(numbered(3, 0)), S_OK);           // no payload: not delivered
  EXPECT_EQ(g.source->Send(Timed(1000, 400000, -1)), S_OK);  // queued
  EXPECT_EQ(g.source->Send(numbered(5)), S_OK);              // queued
  MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.buffering.queuedNow, 2);
  EXPECT_EQ(s.buffering.mostQueued, 2);
  // Input is counted on arrival, so the two skipped samples and the empty one are among the six.
  // Nothing is out yet, because sample 2 is still inside the sink's Receive.
  EXPECT_EQ(s.stream.samplesIn, 6);
  EXPECT_EQ(s.stream.samplesOut, 0);

  // The flush throws 4 and 5 away and frees the worker, whose Receive of 2 then succeeds.
  ASSERT_EQ(g.source->SendBeginFlush(), S_OK);
  // Unblocking has to follow the start of the flush. Freed earlier, the worker could go on to
  // deliver samples 4 and 5 instead of having them discarded.
  g.sink->Unblock();
  EXPECT_EQ(g.source->Send(numbered(6)), S_FALSE);
  ASSERT_EQ(g.source->SendEndFlush(), S_OK);
  s = g.Read();
  EXPECT_EQ(s.buffering.queuedNow, 0);
  EXPECT_EQ(s.stream.notDelivered[MIVO_DISCARDED], 2);

  EXPECT_EQ(g.source->Send(Timed(1000, 700000, -1)), S_OK);  // a start only
  EXPECT_EQ(g.source->Send(numbered(8)), S_OK);
  // The three are samples 2, 7 and 8.
  ASSERT_TRUE(g.sink->WaitForSamples(3, kStatsBound));
  g.sink->refuseAfter = 3;
  g.sink->receiveResult = E_FAIL;
  EXPECT_EQ(g.source->Send(numbered(9)), S_OK);  // queued; the refusal comes back on the worker
  ASSERT_TRUE(g.sink->WaitForSamples(4, kStatsBound));
  ASSERT_EQ(g.Stop(), S_OK);  // the worker is gone: its last count is made

  s = g.Read();
  EXPECT_EQ(s.parts, DWORD{MIVO_PART_STREAM | MIVO_PART_BUFFERING});
  // Ten samples in are three out plus seven undelivered: two skipped, two discarded by the flush,
  // one without payload, one refused during the flush and one refused downstream. Eight of them
  // add 1000 bytes each, since the empty one and the flushed one add nothing. The 2 after the
  // braces matches the two samples sent as discontinuities, one of which was skipped, so it is the
  // input that is counted.
  ExpectStream(s.stream, {10,
                          3,
                          8 * 1000,
                          3 * 1000,
                          {1, 1, 0, 1, 2, 2},
                          2,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          900000,
                          1000000,
                          800000,
                          900000});
  EXPECT_EQ(s.buffering.queuedNow, 0);
  // The peak outlives both the flush and the stop, while queuedNow falls back to 0.
  EXPECT_EQ(s.buffering.mostQueued, 2);
  EXPECT_EQ(s.buffering.samplesSkipped, 2);
  const std::vector<ReceivedSample> accepted = Accepted(g);
  ASSERT_EQ(accepted.size(), 3u);
  // The second accepted sample is number 7, sent with a start only. This filter passes it on
  // without a stop, whereas the time offset filter's output carries one.
  EXPECT_EQ(accepted[1].timeResult, VFW_S_NO_STOP_TIME);
  ExpectLastOut(s.stream, accepted.back());
}

// 32 kHz mono in and out: each block's start is chosen from the output made so far, so that its
// drift is the one wanted; the filter measures it in double arithmetic, as DriftFrames does.
TEST(Statistics, AudioResampleCountsFramesDriftAndCorrections) {
  StatsGraph g(CLSID_MivoAudioResample, Mono32());
  ComPtr<IAudioResample> control;
  ASSERT_EQ(g.filter.As(IID_IAudioResample, &control), S_OK);
  ASSERT_EQ(control->SetOutputFormat(32000, 1, 16), S_OK);
  ASSERT_EQ(control->SetCompensate(TRUE), S_OK);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);

  enum Correction { None, Spread, Silence, Skip };
  struct Block {
    const char* what;
    LONGLONG frames, drift;
    Correction correction;
  };
  // Drifts are in frames at 32 kHz: 640 is 20 ms, 32640 is 1.02 s and -16032 is 0.501 s early. The
  // early block has 20000 frames so that it is longer than the 16032 to be skipped.
  const Block blocks[] = {
      {"the time line starts", 3200, 0, None},         {"on time", 3200, 0, None},
      {"20 ms late: spread", 3200, 640, Spread},       {"1.02 s late: silence", 3200, 32640, Silence},
      {"0.501 s early: skipped", 20000, -16032, Skip}, {"a little late again: spread", 3200, 100, Spread},
  };
  MIVO_AUDIO_RESAMPLE_STATISTICS expected = {};
  // Declared outside the loop because the last block's times are needed afterwards, to place the
  // refused samples and to check the last output times.
  REFERENCE_TIME start = 0, stop = 0;
  for (const Block& b : blocks) {
    SCOPED_TRACE(b.what);
    // Read from the filter before each block, because a correction makes the output differ from
    // the input sent so far and the next start must be set against the real output.
    const LONGLONG produced = g.Read().audioResample.outputFrames;
    // One frame lasts 312.5 units of 100 ns, so the division can drop a fraction. With nothing
    // produced and no drift the start is 0; with 3200 produced and none, it is 1000000.
    start = (produced + b.drift) * 10000000 / 32000;
    stop = start + b.frames * 10000000 / 32000;
    EXPECT_EQ(g.source->Send(Timed(static_cast<size_t>(b.frames) * 2, start, stop)), S_OK);
    // Output is 16-bit mono, hence two bytes per frame and 64000 bytes per second. The rounded
    // start can move the result by a frame, so the wanted drift is matched to within 1 and the
    // measured one is used for the exact checks.
    const LONGLONG drift = mivo::DriftFrames(start, 0, produced * 2, 64000, 32000);
    EXPECT_LE(std::abs(drift - b.drift), 1);
    expected.inputFrames += b.frames;
    expected.lastDriftFrames = drift;
    // Each comparison adds 0 or 1. Silence and skipping share the counter of corrections made at
    // once, but keep separate frame totals.
    expected.correctionsSpread += b.correction == Spread;
    expected.correctionsAtOnce += b.correction == Silence || b.correction == Skip;
    if (b.correction == Silence) expected.silenceFrames += drift;
    // The drift of an early block is negative, so subtracting it adds a positive number of skipped
    // frames.
    if (b.correction == Skip) expected.skippedInputFrames -= drift;
    const MIVO_AUDIO_RESAMPLE_STATISTICS a = g.Read().audioResample;
    EXPECT_EQ(a.inputFrames, expected.inputFrames);
    EXPECT_EQ(a.lastDriftFrames, expected.lastDriftFrames);
    EXPECT_EQ(a.silenceFrames, expected.silenceFrames);
    EXPECT_EQ(a.skippedInputFrames, expected.skippedInputFrames);
    EXPECT_EQ(a.correctionsSpread, expected.correctionsSpread);
    EXPECT_EQ(a.correctionsAtOnce, expected.correctionsAtOnce);
  }
  const LONGLONG delivered = g.Read().audioResample.outputFrames;
  // Up to here nothing was refused, so every frame counted as output has reached the sink at two
  // bytes each.
  EXPECT_EQ(BytesOf(g.sink->Samples()), delivered * 2);

  // Converted, then refused downstream; one more refused on arrival.
  g.sink->refuseAfter = 6;
  g.sink->receiveResult = E_FAIL;
  // This block starts where the last one stopped and holds 3200 frames, or 0.1 s.
  EXPECT_EQ(g.source->Send(Timed(6400, stop, stop + 1000000)), E_FAIL);
  EXPECT_EQ(SendWhileFlushing(g, Timed(6400, stop + 1000000, stop + 2000000)), S_FALSE);
  ASSERT_EQ(g.Stop(), S_OK);

  const MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.parts, DWORD{MIVO_PART_STREAM | MIVO_PART_AUDIO_RESAMPLE});
  const std::vector<ReceivedSample> accepted = Accepted(g);
  ASSERT_EQ(accepted.size(), 6u);
  // The refused block adds 3200 frames to the input but nothing to bytesOut, which covers accepted
  // samples only. The last output times are the last accepted block's own input times.
  ExpectStream(s.stream, {8,
                          6,
                          (expected.inputFrames + 3200) * 2,
                          delivered * 2,
                          {1, 0, 0, 1, 0, 0},
                          0,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          stop,
                          stop + 1000000,
                          start,
                          stop});
  ExpectLastOut(s.stream, accepted.back());
  // The resampler's counters move at conversion, before delivery, so a refusal downstream doesn't
  // take the block back out of them.
  EXPECT_EQ(s.audioResample.inputFrames, expected.inputFrames + 3200);
  EXPECT_GT(s.audioResample.outputFrames, delivered) << "the refused block was converted";
}

// With the bytes copied nothing is inserted or skipped, and no correction is counted.
TEST(Statistics, AudioResampleCopyingCountsNoCorrections) {
  StatsGraph g(CLSID_MivoAudioResample, Mono32());
  ComPtr<IAudioResample> control;
  ASSERT_EQ(g.filter.As(IID_IAudioResample, &control), S_OK);
  ASSERT_EQ(control->SetOutputFormat(32000, 1, 16), S_OK);
  ASSERT_EQ(control->SetCompensate(TRUE), S_OK);
  ASSERT_EQ(control->SetResample(FALSE), S_OK);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  // Each sample is 3200 frames, or 0.1 s. The second starts at 1.1 s with only 0.1 s produced,
  // which puts it 1 s late.
  EXPECT_EQ(g.source->Send(Timed(6400, 0, 1000000)), S_OK);
  EXPECT_EQ(g.source->Send(Timed(6400, 11000000, 12000000)), S_OK);  // 1 s late
  EXPECT_EQ(g.source->Send(Timed(6400, 12020000, 13020000)), S_OK);  // and 20 ms more
  const MIVO_AUDIO_RESAMPLE_STATISTICS a = g.Read().audioResample;
  EXPECT_EQ(a.inputFrames, 9600);
  EXPECT_EQ(a.outputFrames, 9600);
  // Drift is still measured when nothing corrects it. The third sample starts at 1.202 s against
  // 0.2 s of output, so the lag is 1.002 s, about 32064 frames.
  EXPECT_EQ(a.lastDriftFrames, mivo::DriftFrames(12020000, 0, 2 * 6400, 64000, 32000));
  EXPECT_EQ(a.silenceFrames, 0);
  EXPECT_EQ(a.skippedInputFrames, 0);
  EXPECT_EQ(a.correctionsSpread, 0);
  EXPECT_EQ(a.correctionsAtOnce, 0);
  EXPECT_EQ(BytesOf(g.sink->Samples()), 3 * 6400);
}

// At 10 fps out (period 1 000 000) with the first frame at 0, each frame's lag in output periods
// is (t - emitted / 10) / 0.1: below -1.1 a drop, above 1.1 round(lag) copies.
TEST(Statistics, FrameEaterCountsDropsRepeatsAndTheLastOffset) {
  StatsGraph g(CLSID_MivoVideoFrameEater, Yuy2());
  ComPtr<IVideoFrameEater> control;
  ASSERT_EQ(g.filter.As(IID_IVideoFrameEater, &control), S_OK);
  ASSERT_EQ(control->SetFrameRate(10.0), S_OK);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);

  struct Step {
    REFERENCE_TIME start;
    int copies;
    double lag;
  };
  // Worked through: after two frames out, the one at 0.06 s has lag (0.06 - 0.2) / 0.1 = -1.4 and
  // is dropped. The one at 0.5 s has lag 3.0 and goes out three times, making five frames out, so
  // the one at 0.51 s is back at 0.1.
  const Step steps[] = {
      {0, 1, 0.0},       {500000, 1, -0.5},  {600000, 0, -1.4},  {5000000, 3, 3.0},
      {5100000, 1, 0.1}, {5200000, 1, -0.8}, {5300000, 0, -1.7},
  };
  size_t copies = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, step.start, step.start + 100000, step.start == 0)), S_OK);
    copies += static_cast<size_t>(step.copies);
    // No wait is needed, because this filter delivers its copies before Send returns.
    ASSERT_EQ(g.sink->SampleCount(), copies);
    EXPECT_NEAR(g.Read().pacer.lastOffset, step.lag, 1e-9) << "frame at " << step.start;
  }
  EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, -1, -1)), VFW_E_SAMPLE_TIME_NOT_SET);  // not paced
  g.sink->refuseAfter = static_cast<long>(copies);
  g.sink->receiveResult = E_FAIL;
  // Seven frames are out by now, so the lag is (0.6 - 0.7) / 0.1 = -1.0, still above the drop
  // limit of -1.1.
  EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, 6000000, 6100000)), E_FAIL);  // lag -1.0: one copy, refused
  EXPECT_EQ(SendWhileFlushing(g, Frame(kYuy2Bytes, 6100000, 6200000)), S_FALSE);

  MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.parts, DWORD{MIVO_PART_STREAM | MIVO_PART_PACER});
  // With repeats, samples in equal samples out, less the extra copies, plus the undelivered: 7 - 2
  // + 5 = 10. The last output times are those of the frame at 0.52 s, as the one at 0.53 s was
  // dropped and the one at 0.6 s refused.
  ExpectStream(s.stream, {10,
                          7,
                          9 * kYuy2Bytes,
                          7 * kYuy2Bytes,
                          {1, 1, 0, 1, 0, 2},
                          1,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          6000000,
                          6100000,
                          5200000,
                          5300000});
  // The seven steps and the frame refused downstream were paced. The frame without times and the
  // one sent during the flush never got that far.
  EXPECT_EQ(s.pacer.framesPaced, 8);
  EXPECT_EQ(s.pacer.framesDropped, 2);
  // Only the extra copies count as repeats, so three copies of one frame make 2.
  EXPECT_EQ(s.pacer.framesRepeated, 2);
  EXPECT_NEAR(s.pacer.lastOffset, -1.0, 1e-9);
  // Frame numbers start at zero: 2 is the frame at 0.06 s and 6 the one at 0.53 s. Unused entries
  // stay 0.
  EXPECT_EQ(s.pacer.droppedFrameNumbers[0], 2);
  EXPECT_EQ(s.pacer.droppedFrameNumbers[1], 6);
  EXPECT_EQ(s.pacer.droppedFrameNumbers[2], 0);
  const std::vector<ReceivedSample> accepted = Accepted(g);
  ASSERT_EQ(accepted.size(), 7u);
  // Copies are spaced one output period apart, at 0.5, 0.6 and 0.7 s.
  EXPECT_EQ(accepted[4].start, 7000000) << "the third copy of the frame at 0.5 s";
  ExpectLastOut(s.stream, accepted.back());

  // The platform's convention, from the same counters.
  ComPtr<IAMDroppedFrames> dropped;
  ASSERT_EQ(g.filter.As(IID_IAMDroppedFrames, &dropped), S_OK);
  long n = -1;
  EXPECT_EQ(dropped->GetNumDropped(&n), S_OK);
  // This takes in every undelivered sample, 1 + 1 + 1 + 2, not just the pacer's two drops that
  // GetDroppedInfo lists below.
  EXPECT_EQ(n, 5);
  EXPECT_EQ(dropped->GetNumNotDropped(&n), S_OK);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(dropped->GetAverageFrameSize(&n), S_OK);
  EXPECT_EQ(n, static_cast<long>(kYuy2Bytes));
  // Filled with -1 so that a write past the two reported numbers would show.
  long numbers[4] = {-1, -1, -1, -1};
  EXPECT_EQ(dropped->GetDroppedInfo(4, numbers, &n), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(numbers[0], 2);
  EXPECT_EQ(numbers[1], 6);
  EXPECT_EQ(numbers[2], -1) << "nothing written beyond the copied numbers";
  // A shorter array limits the count to its own size; a size of zero or less is refused instead.
  EXPECT_EQ(dropped->GetDroppedInfo(1, numbers, &n), S_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dropped->GetDroppedInfo(0, numbers, &n), E_INVALIDARG);
  EXPECT_EQ(dropped->GetDroppedInfo(-1, numbers, &n), E_INVALIDARG);
  EXPECT_EQ(dropped->GetDroppedInfo(4, nullptr, &n), E_POINTER);
  EXPECT_EQ(dropped->GetDroppedInfo(4, numbers, nullptr), E_POINTER);
  EXPECT_EQ(dropped->GetNumDropped(nullptr), E_POINTER);
  EXPECT_EQ(dropped->GetNumNotDropped(nullptr), E_POINTER);
  EXPECT_EQ(dropped->GetAverageFrameSize(nullptr), E_POINTER);
  ASSERT_EQ(g.Stop(), S_OK);
}

// 15 fps out (period 1/15 s) from the first frame at 0: 30 fps input keeps frames 0, 1, 2, then
// every second; a jump of 0.33 s is made up with five copies of one frame.
TEST(Statistics, VideoBufferFilterCountsPacingCopiesAndRefusals) {
  StatsGraph g(CLSID_MivoVideoBufferFilter, Yuy2());
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);

  struct Step {
    REFERENCE_TIME start;
    int copies;
    double lag;
  };
  // No rate is set here, so the filter's own 15 fps applies. After four frames out, the one at 0.6
  // s lags by (0.6 - 4 / 15) * 15 = 5 periods and gets five copies. Nine are then out, which
  // leaves the one at 0.61 s at 0.15.
  const Step steps[] = {
      {0, 1, 0.0},        {333333, 1, -0.5}, {666667, 1, -1.0},  {1000000, 0, -1.5},
      {1333333, 1, -1.0}, {6000000, 5, 5.0}, {6100000, 1, 0.15},
  };
  size_t copies = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, step.start, step.start + 333333, step.start == 0)), S_OK);
    copies += static_cast<size_t>(step.copies);
    // The tolerance is wider than for the frame eater because starts such as 333333 are thirtieths
    // of a second rounded to 100 ns.
    EXPECT_NEAR(g.Read().pacer.lastOffset, step.lag, 1e-5) << "frame at " << step.start;
  }
  // Delivery happens on the worker, so the ten copies must be waited for before the sink's limits
  // are changed below.
  ASSERT_TRUE(g.sink->WaitForSamples(copies, kStatsBound));

  EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes / 2, 6200000, 6533333)), S_OK);  // paced, then too short to read
  EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, -1, -1)), VFW_E_SAMPLE_TIME_NOT_SET);
  ComPtr<IBufferFilter> buffers;
  ASSERT_EQ(g.filter.As(IID_IBufferFilter, &buffers), S_OK);
  ASSERT_EQ(buffers->SetCopyBuffer(0), S_OK);
  // With copying off the frame is turned away before the pacer: it adds to the undelivered samples
  // but not to framesPaced, and Send still succeeds.
  EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, 6300000, 6633333)), S_OK);  // the copy switch drops it
  ASSERT_EQ(buffers->SetCopyBuffer(1), S_OK);
  EXPECT_EQ(SendWhileFlushing(g, Frame(kYuy2Bytes, 6400000, 6733333)), S_FALSE);
  // After the flush the pacer starts again; downstream refuses that frame on the worker.
  g.sink->refuseAfter = static_cast<long>(copies);
  g.sink->receiveResult = E_FAIL;
  // Send reports success because the frame is only queued here; the sink's refusal reaches the
  // worker later and shows up in the counts.
  EXPECT_EQ(g.source->Send(Frame(kYuy2Bytes, 7000000, 7333333)), S_OK);
  ASSERT_TRUE(g.sink->WaitForSamples(copies + 1, kStatsBound));
  ASSERT_EQ(g.Stop(), S_OK);

  const MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.parts, DWORD{MIVO_PART_STREAM | MIVO_PART_BUFFERING | MIVO_PART_PACER});
  // Here 10 out - 4 extra copies + 6 undelivered = 12 in. The undelivered are the short frame, the
  // one without times, the pacer's drop, the copy switch's drop, the flush refusal and the
  // downstream refusal. Output bytes are counted in the converted YV12 size.
  ExpectStream(s.stream, {12,
                          10,
                          10 * kYuy2Bytes + kYuy2Bytes / 2,
                          10 * LONGLONG{kOutputPicture},
                          {1, 2, 0, 1, 0, 2},
                          1,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          MIVO_TIME_START | MIVO_TIME_STOP,
                          7000000,
                          7333333,
                          6100000,
                          6433333});
  // Seven steps, the short frame and the frame after the flush. The restart of the pacer doesn't
  // clear its counters.
  EXPECT_EQ(s.pacer.framesPaced, 9);
  EXPECT_EQ(s.pacer.framesDropped, 1);
  EXPECT_EQ(s.pacer.framesRepeated, 4);
  EXPECT_NEAR(s.pacer.lastOffset, 0.0, 1e-9) << "the first frame after the flush";
  EXPECT_EQ(s.pacer.droppedFrameNumbers[0], 3);
  EXPECT_EQ(s.buffering.queuedNow, 0);
  // How far the queue fills depends on how fast the worker empties it, so only bounds can be
  // checked.
  EXPECT_GE(s.buffering.mostQueued, 1);
  EXPECT_LE(s.buffering.mostQueued, 4);
  const std::vector<ReceivedSample> accepted = Accepted(g);
  ASSERT_EQ(accepted.size(), copies);
  // Entries 4 to 8 are the five copies of the frame at 0.6 s. Unlike the frame eater, this filter
  // doesn't space them out.
  EXPECT_EQ(accepted[8].start, accepted[4].start) << "copies carry identical times";
  ExpectLastOut(s.stream, accepted.back());

  ComPtr<IAMDroppedFrames> dropped;
  ASSERT_EQ(g.filter.As(IID_IAMDroppedFrames, &dropped), S_OK);
  long n = -1;
  EXPECT_EQ(dropped->GetNumDropped(&n), S_OK);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(dropped->GetNumNotDropped(&n), S_OK);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(dropped->GetAverageFrameSize(&n), S_OK);
  EXPECT_EQ(n, kOutputPicture);
  long numbers[2] = {};
  EXPECT_EQ(dropped->GetDroppedInfo(2, numbers, &n), S_OK);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(numbers[0], 3);
}

namespace {

struct PartsCase {
  const LibraryFilter* filter;
  DWORD parts;
};

CMediaType TypeFor(const LibraryFilter& f) { return f.video ? Yuy2() : Stereo44(); }
SampleSpec SampleFor(const LibraryFilter& f, int k) {
  // Consecutive samples join up: a video frame is a thirtieth of a second, and 400 bytes of 44.1
  // kHz stereo are 100 frames, or about 22675 units of 100 ns.
  return f.video ? Frame(kYuy2Bytes, k * 333333LL, (k + 1) * 333333LL) : Timed(400, k * 22675LL, (k + 1) * 22675LL);
}

class StatisticsOfEveryFilter : public testing::TestWithParam<LibraryFilter> {};

// The groups the filter's record says it fills.
DWORD PartsOf(const LibraryFilter& f) { return f.record->statisticsParts; }

// Zero everywhere but in the header and the queue.
void ExpectZeroCounts(const MIVO_STATISTICS& s, LONGLONG queued = 0) {
  // The whole structure is compared as bytes, so a stray value in any group fails, including
  // groups the filter doesn't fill.
  MIVO_STATISTICS zero = {};
  zero.cbSize = sizeof zero;
  // Copied from the input, so this helper proves nothing about parts; the callers check that field
  // themselves where it matters.
  zero.parts = s.parts;
  zero.buffering.queuedNow = queued;
  zero.buffering.mostQueued = queued;
  EXPECT_EQ(memcmp(&s, &zero, sizeof s), 0);
}

}  // namespace

TEST_P(StatisticsOfEveryFilter, AnswersItsContractResetsAtEachStartAndKeepsItsCountsAfterStop) {
  const LibraryFilter& f = GetParam();
  StatsGraph g(*f.clsid, TypeFor(f));
  ASSERT_TRUE(g.statistics);

  // The interface is there before any connection, zero, with the filter's own parts.
  EXPECT_EQ(g.statistics->GetStatistics(nullptr), E_POINTER);
  // The size has to match exactly: a structure four bytes too small or too large is refused, just
  // as an unset size is.
  for (DWORD size : {DWORD{0}, DWORD{sizeof(MIVO_STATISTICS) - 4}, DWORD{sizeof(MIVO_STATISTICS) + 4}}) {
    MIVO_STATISTICS s = {};
    s.cbSize = size;
    EXPECT_EQ(g.statistics->GetStatistics(&s), E_INVALIDARG) << "cbSize " << size;
    EXPECT_EQ(s.parts, 0u) << "nothing written";
  }
  MIVO_STATISTICS s = g.Read();
  EXPECT_EQ(s.cbSize, sizeof(MIVO_STATISTICS));
  EXPECT_EQ(s.parts, PartsOf(f));
  ExpectZeroCounts(s);

  // Every interface of the filter leads to the same statistics object.
  ComPtr<IUnknown> unknown;
  ComPtr<IMivoStatistics> again;
  ASSERT_EQ(g.statistics.As(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(unknown.As(IID_IMivoStatistics, &again), S_OK);
  EXPECT_EQ(again.Get(), g.statistics.Get());

  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  // Three frames at 30 fps are as many as the 15 fps pacing of the video buffer filter lets
  // through in a row; a fourth would be dropped and break the equal counts.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g.source->Send(SampleFor(f, k)), S_OK);
  ASSERT_TRUE(g.sink->WaitForSamples(3, kStatsBound));
  ASSERT_EQ(g.Stop(), S_OK);
  s = g.Read();
  EXPECT_EQ(s.stream.samplesIn, 3) << "kept after Stop";
  EXPECT_EQ(s.stream.samplesOut, 3);

  // Reset from a caller, while running, clears everything and counting goes on from zero.
  ASSERT_EQ(g.Run(), S_OK);
  ExpectZeroCounts(g.Read());  // the start from Stop
  EXPECT_EQ(g.source->Send(SampleFor(f, 0)), S_OK);
  // The sink's total runs on across the restart, so this is the fourth sample although the filter
  // has counted one.
  ASSERT_TRUE(g.sink->WaitForSamples(4, kStatsBound));
  EXPECT_EQ(g.statistics->Reset(), S_OK);
  s = g.Read();
  EXPECT_EQ(s.parts, PartsOf(f)) << "Reset keeps the parts";
  // A buffering filter's worker may still be counting the sample the sink just took.
  const bool queued = (s.parts & MIVO_PART_BUFFERING) != 0;
  // A worker may add its output count just after the reset, so for a buffering filter only the
  // input side is sure to be zero here.
  if (!queued) ExpectZeroCounts(s);
  EXPECT_EQ(s.stream.samplesIn, 0);
  EXPECT_EQ(s.stream.bytesIn, 0);
  EXPECT_EQ(s.stream.lastTimesIn, 0u);
  EXPECT_EQ(g.source->Send(SampleFor(f, 1)), S_OK);
  ASSERT_TRUE(g.sink->WaitForSamples(5, kStatsBound));
  ASSERT_EQ(g.Pause(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  EXPECT_EQ(g.Read().stream.samplesIn, 1) << "a start from Pause does not reset";
  ASSERT_EQ(g.Stop(), S_OK);
  s = g.Read();
  EXPECT_EQ(s.stream.samplesIn, 1);
  if (queued) {
    // The sample sent after the reset makes one; the one before it makes a second if the worker
    // counted it late.
    EXPECT_GE(s.stream.samplesOut, 1);
    EXPECT_LE(s.stream.samplesOut, 2);
  } else {
    EXPECT_EQ(s.stream.samplesOut, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, StatisticsOfEveryFilter, testing::ValuesIn(kLibraryFilters),
                         [](const testing::TestParamInfo<LibraryFilter>& info) {
                           // The filter's name becomes part of the test's name, so it must be
                           // unique and made of characters GoogleTest accepts.
                           return std::string(info.param.name);
                         });

// Reset while samples wait in the queue: the queue's count stays, everything else starts again.
TEST(Statistics, ResetWhileSamplesAreQueuedKeepsTheQueuedCount) {
  StatsGraph g(CLSID_MivoBufferFilter, Stereo44(), Sink::Test, 2, 4096);
  ComPtr<IBufferFilter> buffers;
  ASSERT_EQ(g.filter.As(IID_IBufferFilter, &buffers), S_OK);
  ASSERT_EQ(buffers->SetBufferCount(3), S_OK);
  ASSERT_EQ(g.Connect(), S_OK);
  ASSERT_EQ(g.Run(), S_OK);
  g.sink->Block();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g.source->Send(Timed(1000, k * 100000LL, (k + 1) * 100000LL)), S_OK);
    // Only the first sample needs the wait: once the worker is stuck with it, the next two are
    // bound to stay in the queue.
    if (k == 0) {
      ASSERT_TRUE(g.sink->WaitUntilBlocked(kStatsBound));
    }
  }
  EXPECT_EQ(g.statistics->Reset(), S_OK);
  // The peak restarts from the two samples still waiting, not from zero.
  ExpectZeroCounts(g.Read(), 2);
  g.sink->Unblock();
  ASSERT_TRUE(g.sink->WaitForSamples(3, kStatsBound));
  ASSERT_EQ(g.Stop(), S_OK);
  const MIVO_STATISTICS s = g.Read();
  // All three arrived before the reset but were delivered after it, so output can exceed input.
  // The one held in the sink counts as well, since output is counted once Receive returns.
  EXPECT_EQ(s.stream.samplesIn, 0);
  EXPECT_EQ(s.stream.samplesOut, 3) << "the three delivered after the reset";
  EXPECT_EQ(s.buffering.queuedNow, 0);
  EXPECT_EQ(s.buffering.mostQueued, 2);
}
