// The graph kit's sink of one pin per stream in the platform's graph: a new free pin each time
// the last free one connects (none while one is free), each pin's stream to its own consumer,
// one EC_COMPLETE once every connected pin has ended, and every stream finished at a stop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph_events.h"
#include "media_types.h"
#include "mivo_module.h"
#include "sink_filter.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 10000;

// What each pin's consumer saw, kept by the filter's consumer.
struct PinLog {
  int begun = 0, samples = 0, finished = 0;
  std::vector<REFERENCE_TIME> starts;
};

class PinConsumer : public mivo::SinkConsumer {
 public:
  explicit PinConsumer(PinLog* log) : m_log(log) {}
  HRESULT Begin(const CMediaType&, std::string*) override {
    ++m_log->begun;
    return S_OK;
  }
  HRESULT Consume(IMediaSample* sample, std::string*) override {
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    m_log->starts.push_back(start);
    ++m_log->samples;
    return S_OK;
  }
  HRESULT Finish(std::string*) override {
    ++m_log->finished;
    return S_OK;
  }

 private:
  PinLog* m_log;
};

class Streams : public mivo::SinkConsumer {
 public:
  HRESULT Consume(IMediaSample*, std::string*) override { return E_UNEXPECTED; }
  SinkConsumer* ForPin(int n) override {
    while (static_cast<int>(pins.size()) <= n) {
      logs.push_back(std::make_unique<PinLog>());
      pins.push_back(std::make_unique<PinConsumer>(logs.back().get()));
    }
    return pins[static_cast<size_t>(n)].get();
  }
  std::vector<std::unique_ptr<PinLog>> logs;
  std::vector<std::unique_ptr<PinConsumer>> pins;
};

std::vector<std::wstring> PinNames(IBaseFilter* filter) {
  std::vector<std::wstring> names;
  ComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return names;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_INFO info = {};
    pin->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    names.push_back(info.achName);
  }
  return names;
}

SampleSpec At(REFERENCE_TIME start, size_t bytes) {
  SampleSpec s;
  s.payload.assign(bytes, 0x40);
  s.start = start, s.stop = start + 1000000;
  return s;
}

struct Rig {
  ComInit com;
  Graph graph;
  Streams* streams = nullptr;
  ComPtr<mivo::CSinkFilter> sink;
  ComPtr<CTestSource> video, audio;
  ComPtr<IMediaEvent> events;

  void Build() {
    auto owned = std::make_unique<Streams>();
    streams = owned.get();
    sink = ComPtr<mivo::CSinkFilter>::Adopt(mivo::CSinkFilter::Create(
        L"streams", mivo::SinkKind::Renderer, std::move(owned), mivo::SinkInputs::OnePerStream));
    video = ComPtr<CTestSource>::Adopt(CTestSource::Create(VideoType(MEDIASUBTYPE_YUY2, 16, 8, 333333)));
    audio = ComPtr<CTestSource>::Adopt(CTestSource::Create(PcmType(44100, 2)));
    ASSERT_EQ(graph.Create(), S_OK);
    graph.graph.As(IID_IMediaEvent, &events);
    ASSERT_EQ(graph.Add(video->Filter(), L"video"), S_OK);
    ASSERT_EQ(graph.Add(audio->Filter(), L"audio"), S_OK);
    ASSERT_EQ(graph.Add(sink->Filter(), L"streams"), S_OK);
  }
};

}  // namespace

TEST(SinkPins, AFreePinAppearsAsTheLastFreeOneConnects) {
  Rig r;
  r.Build();
  EXPECT_EQ(PinNames(r.sink->Filter()), (std::vector<std::wstring>{L"Input 0"}));
  ASSERT_EQ(r.graph.Connect(r.video->Filter(), r.sink->Filter()), S_OK);
  EXPECT_EQ(PinNames(r.sink->Filter()), (std::vector<std::wstring>{L"Input 0", L"Input 1"}));
  // Disconnected and connected again, it takes the pin that is free: no third pin.
  ComPtr<IPin> in0;
  ASSERT_EQ(r.sink->Filter()->FindPin(L"Input 0", in0.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(r.graph.graph->Disconnect(r.video->OutputPin()), S_OK);
  ASSERT_EQ(r.graph.graph->Disconnect(in0.Get()), S_OK);
  ASSERT_EQ(r.graph.Connect(r.video->Filter(), r.sink->Filter()), S_OK);
  EXPECT_EQ(PinNames(r.sink->Filter()), (std::vector<std::wstring>{L"Input 0", L"Input 1"}));
  // An enumerator made before a pin appears says it is out of date.
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(r.sink->Filter()->EnumPins(pins.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(r.graph.Connect(r.audio->Filter(), r.sink->Filter()), S_OK);
  EXPECT_EQ(PinNames(r.sink->Filter()), (std::vector<std::wstring>{L"Input 0", L"Input 1", L"Input 2"}));
  ComPtr<IPin> pin;
  EXPECT_EQ(pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  // A stream moved from Input 1 to the free Input 2 leaves Input 1 free: still three pins.
  ComPtr<IPin> in1, in2;
  ASSERT_EQ(r.sink->Filter()->FindPin(L"Input 1", in1.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(r.sink->Filter()->FindPin(L"Input 2", in2.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(r.graph.graph->Disconnect(r.audio->OutputPin()), S_OK);
  ASSERT_EQ(r.graph.graph->Disconnect(in1.Get()), S_OK);
  ASSERT_EQ(r.graph.graph->ConnectDirect(r.audio->OutputPin(), in2.Get(), nullptr), S_OK);
  EXPECT_EQ(PinNames(r.sink->Filter()).size(), 3u);
}

TEST(SinkPins, EachPinsStreamGoesToItsConsumerAndTheGraphCompletesOnceAllHaveEnded) {
  Rig r;
  r.Build();
  ASSERT_EQ(r.graph.Connect(r.video->Filter(), r.sink->Filter()), S_OK);
  ASSERT_EQ(r.graph.Connect(r.audio->Filter(), r.sink->Filter()), S_OK);
  ASSERT_EQ(r.graph.control->Run(), S_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(r.video->Send(At(i * 333333, 256)), S_OK);
  ASSERT_EQ(r.audio->Send(At(0, 400)), S_OK);
  ASSERT_EQ(r.video->SendEndOfStream(), S_OK);
  // One stream ended: the sink has not, so the graph has not completed.
  EXPECT_EQ(WaitForGraphCompletion(r.events.Get(), 200), E_ABORT);
  EXPECT_FALSE(r.sink->stats.endOfStream);
  ASSERT_EQ(r.audio->Send(At(1000000, 400)), S_OK);
  ASSERT_EQ(r.audio->SendEndOfStream(), S_OK);
  EXPECT_EQ(WaitForGraphCompletion(r.events.Get(), kBound), S_OK);
  EXPECT_TRUE(r.sink->stats.endOfStream);
  EXPECT_EQ(r.sink->stats.samplesIn, 5);
  // After its end a pin takes nothing, as any renderer.
  EXPECT_EQ(r.video->Send(At(1000000, 256)), VFW_E_SAMPLE_REJECTED_EOS);
  ASSERT_EQ(r.graph.control->Stop(), S_OK);
  ASSERT_EQ(r.streams->logs.size(), 3u);  // the third pin is the free one
  const PinLog& v = *r.streams->logs[0];
  const PinLog& a = *r.streams->logs[1];
  EXPECT_EQ(v.begun, 1);
  EXPECT_EQ(v.starts, (std::vector<REFERENCE_TIME>{0, 333333, 666666}));
  EXPECT_EQ(a.starts, (std::vector<REFERENCE_TIME>{0, 1000000}));
  // Each stream finished once: at its end, not again at the stop.
  EXPECT_EQ(v.finished, 1);
  EXPECT_EQ(a.finished, 1);
  EXPECT_EQ(r.streams->logs[2]->begun, 0);
}

TEST(SinkPins, AStopBeforeTheEndFinishesEveryStreamAndARunAfterBeginsThemAgain) {
  Rig r;
  r.Build();
  ASSERT_EQ(r.graph.Connect(r.video->Filter(), r.sink->Filter()), S_OK);
  ASSERT_EQ(r.graph.Connect(r.audio->Filter(), r.sink->Filter()), S_OK);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(r.graph.control->Run(), S_OK);
    ASSERT_EQ(r.video->Send(At(0, 256)), S_OK);
    ASSERT_EQ(r.video->SendEndOfStream(), S_OK);
    ASSERT_EQ(r.audio->Send(At(0, 400)), S_OK);
    ASSERT_EQ(r.graph.control->Stop(), S_OK);
    for (int pin = 0; pin < 2; ++pin) {
      EXPECT_EQ(r.streams->logs[static_cast<size_t>(pin)]->begun, run) << "pin " << pin;
      EXPECT_EQ(r.streams->logs[static_cast<size_t>(pin)]->finished, run) << "pin " << pin;
    }
    DropGraphEvents(r.events.Get());
  }
}
