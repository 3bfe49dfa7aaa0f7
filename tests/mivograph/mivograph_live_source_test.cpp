// mivograph's live source as a platform graph sees it: its pin answers IAMPushSource and
// IAMLatency (a file-like source's does not), it cannot cue while paused, and once running on the
// graph's clock it stamps each block on the device's time line plus the stream offset, delivering
// it only once the clock has passed the block's end.
#include <gtest/gtest.h>

#include "host_source.h"
#include "media_types.h"
#include "pin_lookup.h"
#include "sources.h"
#include "test_sink.h"

using namespace mivograph;

namespace {

ToneSettings Tone() {
  ToneSettings tone;
  tone.format.rate = 8000;
  tone.format.channels = 1;
  tone.frames = 4000;  // 0.5 s in blocks of 400 (50 ms)
  tone.block = 400;
  return tone;
}

ComPtr<CHostSource> Source(bool live, const ToneSettings& tone = Tone()) {
  return ComPtr<CHostSource>::Adopt(CHostSource::Create(L"tonesrc", MakeToneGenerator(tone), live));
}

ComPtr<IAMPushSource> PushSource(CHostSource* source) {
  ComPtr<IAMPushSource> push;
  source->GetPin(0)->QueryInterface(IID_IAMPushSource, push.ReleaseAndGetVoidAddress());
  return push;
}

}  // namespace

TEST(LiveSource, OnlyALiveSourcesPinIsAPushSource) {
  ComPtr<CHostSource> plain = Source(false);
  EXPECT_FALSE(PushSource(plain.Get()));
  ComPtr<IAMLatency> latency;
  EXPECT_EQ(plain->GetPin(0)->QueryInterface(IID_IAMLatency, latency.ReleaseAndGetVoidAddress()), E_NOINTERFACE);

  ComPtr<CHostSource> live = Source(true);
  ComPtr<IAMPushSource> push = PushSource(live.Get());
  ASSERT_TRUE(push);
  ASSERT_EQ(live->GetPin(0)->QueryInterface(IID_IAMLatency, latency.ReleaseAndGetVoidAddress()), S_OK);
  REFERENCE_TIME t = 0;
  // One 400-frame block at 8 kHz: 50 ms.
  EXPECT_EQ(latency->GetLatency(&t), S_OK);
  EXPECT_EQ(t, 500000);
  EXPECT_EQ(push->GetLatency(&t), S_OK);
  EXPECT_EQ(t, 500000);
  ULONG flags = 0xffff;
  EXPECT_EQ(push->GetPushSourceFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0u) << "live, stamped from the graph's clock";
  EXPECT_EQ(push->SetPushSourceFlags(AM_PUSHSOURCECAPS_NOT_LIVE), E_NOTIMPL);
  EXPECT_EQ(push->GetStreamOffset(&t), S_OK);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(push->GetMaxStreamOffset(&t), S_OK);
  EXPECT_EQ(t, 4 * 500000) << "what its four buffers hold";
  EXPECT_EQ(push->SetStreamOffset(1000000), S_OK);
  EXPECT_EQ(push->SetStreamOffset(3000000), S_FALSE) << "beyond the maximum, yet kept";
  EXPECT_EQ(push->GetStreamOffset(&t), S_OK);
  EXPECT_EQ(t, 3000000);
  EXPECT_EQ(push->SetMaxStreamOffset(5000000), S_OK);
  EXPECT_EQ(push->SetStreamOffset(3000000), S_OK);
  EXPECT_EQ(push->GetMaxStreamOffset(&t), S_OK);
  EXPECT_EQ(t, 5000000);
  EXPECT_EQ(push->SetMaxStreamOffset(-1), E_INVALIDARG);
  EXPECT_EQ(push->GetLatency(nullptr), E_POINTER);
  EXPECT_EQ(push->GetPushSourceFlags(nullptr), E_POINTER);
  EXPECT_EQ(push->GetStreamOffset(nullptr), E_POINTER);
  EXPECT_EQ(push->GetMaxStreamOffset(nullptr), E_POINTER);
  // QueryInterface round trips to the pin.
  ComPtr<IPin> pin;
  EXPECT_EQ(push->QueryInterface(IID_IPin, pin.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(pin.Get(), static_cast<IPin*>(live->GetPin(0)));
}

// In the platform's filter graph with its default clock: nothing while paused, then every block
// on the exact time line plus the stream offset, each one received after the clock passed its end.
TEST(LiveSource, StampsOnTheGraphClockWithTheStreamOffset) {
  mivo_test::ComInit com;
  ToneSettings tone = Tone();
  tone.jitter = StampJitter(20000, 7);
  ComPtr<CHostSource> source = Source(true, tone);
  auto sink = ComPtr<mivo_test::CTestSink>::Adopt(mivo_test::CTestSink::Create());
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             graph.ReleaseAndGetVoidAddress()),
            S_OK);
  ASSERT_EQ(graph->AddFilter(source.Get(), L"tonesrc"), S_OK);
  ASSERT_EQ(graph->AddFilter(sink.Get(), L"sink"), S_OK);
  ComPtr<IPin> out = mivo::FindPin(source.Get(), PINDIR_OUTPUT), in = mivo::FindPin(sink.Get(), PINDIR_INPUT);
  ASSERT_EQ(graph->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
  ComPtr<IFilterGraph> fg;
  ASSERT_EQ(graph.As(IID_IFilterGraph, &fg), S_OK);
  ASSERT_EQ(fg->SetDefaultSyncSource(), S_OK);
  ComPtr<IReferenceClock> clock;
  ASSERT_EQ(source->GetSyncSource(clock.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(clock) << "the graph gave its clock";
  ASSERT_EQ(PushSource(source.Get())->SetStreamOffset(30000), S_OK);
  ComPtr<IMediaControl> control;
  ASSERT_EQ(graph.As(IID_IMediaControl, &control), S_OK);

  ComPtr<IMediaFilter> filter;
  ASSERT_EQ(source.As(IID_IMediaFilter, &filter), S_OK);
  ASSERT_EQ(control->Pause(), S_OK);
  FILTER_STATE state = State_Stopped;
  EXPECT_EQ(source->GetState(0, &state), VFW_S_CANT_CUE);
  EXPECT_EQ(state, State_Paused);
  EXPECT_FALSE(sink->WaitForSamples(1, 300)) << "a live source sends nothing while paused";

  REFERENCE_TIME before = 0;
  clock->GetTime(&before);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(sink->WaitForEndOfStream(20000));
  REFERENCE_TIME after = 0;
  clock->GetTime(&after);
  control->Stop();
  std::vector<mivo_test::ReceivedSample> samples = sink->Samples();
  ASSERT_EQ(samples.size(), 10u);
  for (size_t k = 0; k < samples.size(); ++k) {
    const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(k) * 500000 + tone.jitter.At(k) + 30000;
    const REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(k + 1) * 500000 + tone.jitter.At(k + 1) + 30000;
    EXPECT_EQ(samples[k].start, start) << "block " << k;
    EXPECT_EQ(samples[k].stop, stop) << "block " << k;
    EXPECT_EQ(samples[k].actualLength, 800);
  }
  // The last block went out once the clock passed the run's start plus its end: at least the
  // half second of media after Run was called.
  EXPECT_GE(after - before, 5000000 + tone.jitter.At(10));
}
