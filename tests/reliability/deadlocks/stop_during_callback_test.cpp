// Each filter between our test source and a sink that, from inside Receive or EndOfStream, keeps
// calling back into the filter's output pin (as the platform's Sample Grabber does) while the
// filter is being stopped or flushed. Stop, BeginFlush and EndFlush must return: a callback
// that waits on a lock they hold while they wait for the streaming thread is a deadlock.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "bounded_calls.h"
#include "callback_sink.h"
#include "library_filters.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBoundMs = 20000;  // generous: CI machines are loaded
constexpr DWORD kCallbackWindowMs = 100;

using FilterCase = LibraryFilter;

enum class Interruption { Stop, Flush };

// At two bytes a pixel for YUY2, a frame is 64 * 48 * 2 = 6144 bytes; the source's buffer size and
// the sample's payload both follow from this.
constexpr int kWidth = 64, kHeight = 48;
constexpr REFERENCE_TIME kFrameTime = 333333;
constexpr long kAudioBytes = 4410 * 4;  // 100 ms of 44.1 kHz stereo

CMediaType InputType(const FilterCase& f) {
  return f.video ? VideoType(MEDIASUBTYPE_YUY2, kWidth, kHeight, kFrameTime) : PcmType(44100, 2);
}

// The payload fills one source buffer exactly: 6144 bytes of video or 17640 of audio. The audio
// stop time of 1000000 is in units of 100 ns, thus the 100 ms those bytes last.
SampleSpec FirstSample(const FilterCase& f) {
  SampleSpec s;
  s.payload.assign(f.video ? kWidth * kHeight * 2 : kAudioBytes, 0x40);
  s.start = 0;
  s.stop = f.video ? kFrameTime : 1000000;
  s.discontinuity = true;
  return s;
}

using Case = std::tuple<FilterCase, CallbackAt, Interruption>;

// Joins the three parameters with underscores, as in name_Receive_Stop, since googletest wants
// unique names of letters, digits and underscores.
std::string CaseName(const Case& c) {
  return std::string(std::get<0>(c).name) + (std::get<1>(c) == CallbackAt::Receive ? "_Receive" : "_EndOfStream") +
         (std::get<2>(c) == Interruption::Stop ? "_Stop" : "_Flush");
}

class StopDuringCallback : public ::testing::TestWithParam<Case> {};

// The streaming thread is first held inside the sink, then callbacks start, and only then does the
// test thread interrupt the filter. Each interrupting call runs under a time bound, so a deadlock
// shows as a named failure.
TEST_P(StopDuringCallback, ReturnsWhileTheSinkCallsBackUpstream) {
  const FilterCase& f = std::get<0>(GetParam());
  const CallbackAt at = std::get<1>(GetParam());
  const Interruption how = std::get<2>(GetParam());
  const std::string where =
      std::string("Mivo ") + f.name + (at == CallbackAt::Receive ? ", sink in Receive" : ", sink in EndOfStream");
  ComInit com;
  // Counted before the graph, source, sink and filter exist and compared after the block that owns
  // them closes, so an object still alive then shows as a difference.
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    const CMediaType type = InputType(f);
    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    auto source =
        ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, f.video ? kWidth * kHeight * 2 : kAudioBytes));
    auto sink = ComPtr<CCallbackSink>::Adopt(CCallbackSink::Create(at, kCallbackWindowMs));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(*f.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(graph.AddChain(source.Get(), filter.Get(), L"filter", sink.Get(), &type), S_OK);
    ASSERT_EQ(graph.control->Run(), S_OK);
    {
      JobThread upstream;
      // Sending runs on its own thread because the sink holds the caller, and the test thread must
      // stay free to interrupt. The sample and the end of stream form one job, so either place the
      // sink waits in is reached. Their results are not checked, as the interruption may make them
      // fail.
      upstream.Post([&] {
        source->Send(FirstSample(f));
        source->SendEndOfStream();
      });
      // Without this wait the interruption could come before the streaming thread is in the sink,
      // and the case would not be exercised.
      ASSERT_TRUE(sink->WaitUntilInside(kBoundMs)) << where << ": the sink was never called";
      sink->StartCallbacks();
      if (how == Interruption::Stop) {
        HRESULT hr = E_PENDING;
        // Stops the filter alone, not the graph, so the sink has not been told to stop while its
        // callbacks arrive.
        CallBounded([&] { hr = filter->Stop(); }, kBoundMs, (where + ": IBaseFilter::Stop").c_str());
        EXPECT_EQ(hr, S_OK);
      } else {
        HRESULT hr = E_PENDING;
        // The flush starts at the source and travels through the filter; BeginFlush has to return
        // before EndFlush is sent.
        CallBounded([&] { hr = source->SendBeginFlush(); }, kBoundMs, (where + ": BeginFlush").c_str());
        EXPECT_EQ(hr, S_OK);
        CallBounded([&] { hr = source->SendEndFlush(); }, kBoundMs, (where + ": EndFlush").c_str());
        EXPECT_EQ(hr, S_OK);
      }
      // One job was posted, so a count of 1 means both sends have returned.
      ASSERT_TRUE(upstream.WaitDone(1, kBoundMs)) << where << ": the upstream thread never returned";
    }
    // If the sink never called back, a prompt return would prove nothing.
    EXPECT_GT(sink->Rounds(), 0) << "the sink made no callback";
    HRESULT hr = E_PENDING;
    CallBounded([&] { hr = graph.control->Stop(); }, kBoundMs, (where + ": IMediaControl::Stop").c_str());
    EXPECT_EQ(hr, S_OK);
    graph.Release();
  }
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

// Two callback places times two interruptions make four cases for each filter.
INSTANTIATE_TEST_SUITE_P(EveryFilter, StopDuringCallback,
                         ::testing::Combine(::testing::ValuesIn(kLibraryFilters),
                                            ::testing::Values(CallbackAt::Receive, CallbackAt::EndOfStream),
                                            ::testing::Values(Interruption::Stop, Interruption::Flush)),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

}  // namespace
