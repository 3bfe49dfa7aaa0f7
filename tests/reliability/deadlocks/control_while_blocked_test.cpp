// A page's calls on a running filter whose streaming thread is stuck downstream (a paused
// renderer, a full pool, a slow QueryAccept) return at once: no settings lock is held there.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>
#include <mivo/mivo_clsids.h>

#include "bounded_calls.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 10000;
constexpr REFERENCE_TIME kFrame = 666666;  // 15 fps: one copy per frame in both video filters

// Every getter and setter a filter's page calls, each expected to succeed.
void CallEveryControl(IBaseFilter* filter) {
  ComPtr<ITimeOffsetFilter> offset;
  if (SUCCEEDED(filter->QueryInterface(IID_ITimeOffsetFilter, offset.ReleaseAndGetVoidAddress()))) {
    REFERENCE_TIME t = 0;
    EXPECT_EQ(offset->GetTimeOffset(&t), S_OK);
    EXPECT_EQ(offset->SetTimeOffset(t), S_OK);
  }
  ComPtr<IBufferFilter> buffers;
  if (SUCCEEDED(filter->QueryInterface(IID_IBufferFilter, buffers.ReleaseAndGetVoidAddress()))) {
    LONG n = 0;
    EXPECT_EQ(buffers->GetBufferCount(&n), S_OK);
    EXPECT_EQ(buffers->GetFreeBufferCount(&n), S_OK);
    EXPECT_EQ(buffers->GetCopyBuffer(&n), S_OK);
    EXPECT_EQ(buffers->SetCopyBuffer(n), S_OK);
    EXPECT_EQ(buffers->SetDeliveryPriority(THREAD_PRIORITY_NORMAL), S_OK);
  }
  ComPtr<IBufferFilter2> skip;
  if (SUCCEEDED(filter->QueryInterface(IID_IBufferFilter2, skip.ReleaseAndGetVoidAddress()))) {
    LONG n = 0;
    EXPECT_EQ(skip->GetSkipFirstFrames(&n), S_OK);
    EXPECT_EQ(skip->SetSkipFirstFrames(n), S_OK);
  }
  ComPtr<IAudioResample> resample;
  if (SUCCEEDED(filter->QueryInterface(IID_IAudioResample, resample.ReleaseAndGetVoidAddress()))) {
    int rate = 0, channels = 0, bits = 0;
    BOOL on = FALSE;
    EXPECT_EQ(resample->GetInputFormat(&rate, &channels, &bits), S_OK);
    EXPECT_EQ(resample->GetOutputFormat(&rate, &channels, &bits), S_OK);
    EXPECT_EQ(resample->GetCompensate(&on), S_OK);
    EXPECT_EQ(resample->SetCompensate(on), S_OK);
    EXPECT_EQ(resample->GetResample(&on), S_OK);
  }
  ComPtr<IVideoFrameEater> eater;
  if (SUCCEEDED(filter->QueryInterface(IID_IVideoFrameEater, eater.ReleaseAndGetVoidAddress()))) {
    double rate = 0;
    BOOL on = FALSE;
    EXPECT_EQ(eater->GetFrameRate(&rate), S_OK);
    EXPECT_EQ(eater->GetCompensate(&on), S_OK);
  }
}

enum class Stuck { InReceive, InQueryAccept };

struct FilterCase {
  const char* name;
  const CLSID* clsid;
  bool video;
  Stuck stuck;
  int samples;  // sent before the calls: the last one gets stuck (a pool holds four buffers)
};

const FilterCase kCases[] = {
    {"time offset", &CLSID_MivoTimeOffset, false, Stuck::InReceive, 1},
    {"buffer filter, pool full", &CLSID_MivoBufferFilter, false, Stuck::InReceive, 5},
    {"audio resample", &CLSID_MivoAudioResample, false, Stuck::InReceive, 1},
    {"audio resample, new output type", &CLSID_MivoAudioResample, false, Stuck::InQueryAccept, 1},
    {"frame eater", &CLSID_MivoVideoFrameEater, true, Stuck::InReceive, 1},
    {"video buffer filter, pool full", &CLSID_MivoVideoBufferFilter, true, Stuck::InReceive, 5},
};

SampleSpec Sample(bool video, int i) {
  SampleSpec spec;
  spec.payload.assign(video ? 320 * 240 * 2 : 7056, static_cast<uint8_t>(i));
  spec.start = i * (video ? kFrame : 400000);
  spec.stop = spec.start + (video ? kFrame : 400000);
  return spec;
}

}  // namespace

TEST(ControlWhileBlocked, EveryControlCallReturnsWhileTheStreamingThreadIsStuckDownstream) {
  ComInit com;
  for (const FilterCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CMediaType type = c.video ? VideoType(MEDIASUBTYPE_YUY2, 320, 240, kFrame) : PcmType(44100, 2);
    auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, c.video ? 320 * 240 * 2 : 65536));
    auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    CAMEvent inQueryAccept(TRUE), releaseQueryAccept(TRUE);
    std::atomic<bool> holdQueryAccept{false};
    sink->acceptType = [&](const CMediaType&) {
      if (holdQueryAccept) {
        inQueryAccept.Set();
        releaseQueryAccept.Wait(kBound);
      }
      return true;
    };
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(*c.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    {
      Graph graph;
      ASSERT_EQ(graph.Create(), S_OK);
      ASSERT_EQ(graph.AddChain(source.Get(), filter.Get(), L"filter", sink.Get(), &type), S_OK);
      if (c.stuck == Stuck::InReceive) sink->Block();
      ASSERT_EQ(graph.control->Run(), S_OK);
      if (c.stuck == Stuck::InQueryAccept) {
        // The data's format moves away from the output type: the next block asks downstream.
        ComPtr<IAudioResample> resample;
        ASSERT_EQ(filter.As(IID_IAudioResample, &resample), S_OK);
        EXPECT_EQ(resample->SetResample(FALSE), S_OK);
        holdQueryAccept = true;
      }

      JobThread upstream;
      for (int i = 0; i < c.samples; ++i) upstream.Post([&, i] { source->Send(Sample(c.video, i)); });
      bool stuck;
      if (c.stuck == Stuck::InQueryAccept) {
        stuck = inQueryAccept.Wait(kBound);
        EXPECT_TRUE(stuck) << "the filter never asked downstream about the new type";
      } else {
        // The last sample is the one that finds no free buffer (or waits in the sink itself).
        stuck = sink->WaitUntilBlocked(kBound) && upstream.WaitDone(static_cast<size_t>(c.samples - 1), kBound);
        EXPECT_TRUE(stuck) << "the samples before the last did not get through";
      }
      const std::string step = std::string("control calls while streaming is stuck: ") + c.name;
      for (int round = 0; stuck && round < 20; ++round)
        CallBounded([&] { CallEveryControl(filter.Get()); }, kBound, step.c_str());

      releaseQueryAccept.Set();
      sink->Unblock();
      HRESULT hr = E_PENDING;
      CallBounded([&] { hr = graph.control->Stop(); }, kBound, "IMediaControl::Stop");
      EXPECT_EQ(hr, S_OK);
      EXPECT_TRUE(upstream.WaitDone(static_cast<size_t>(c.samples), kBound)) << "upstream still stuck after Stop";
      graph.Release();
    }
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
