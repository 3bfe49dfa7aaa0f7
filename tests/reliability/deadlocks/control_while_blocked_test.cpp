// A page's calls on a running filter whose streaming thread is stuck downstream (a paused
// renderer, a full pool, a slow QueryAccept) return at once: no settings lock is held there.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include <vector>

#include <filter_profiles.h>

#include "blocked_case.h"
#include "bounded_calls.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 10000;
constexpr REFERENCE_TIME kFrame = 666666;  // 15 fps: one copy per frame in both video filters

// A filter without a row of its own: each of its record's getters, as a page that shows them reads.
void CallRecordGetters(const mivo::FilterDescription& record, IBaseFilter* filter) {
  for (int i = 0; i < record.settingCount; ++i) {
    const mivo::FilterSetting& s = record.settings[i];
    mivo::SettingValue value;
    if (s.get != mivo::NotReadable) {
      EXPECT_EQ(s.get(filter, &value), S_OK) << s.name;
    }
  }
}

struct FilterCase {
  BlockedCase blocked;
  const mivo::FilterDescription* record;
  const OwnBlockedCases* own;  // null: from the record alone
};

// Every filter's cases, from its profile and its own row, in the class table's order.
std::vector<FilterCase> Cases() {
  std::vector<FilterCase> cases;
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    const OwnBlockedCases* own = nullptr;
    for (const OwnBlockedCases& o : BlockedCaseRows()) {
      if (*o.clsid == *record->clsid) own = &o;
    }
    if (own) {
      for (const BlockedCase& c : own->cases) cases.push_back({c, record, own});
    } else {
      const bool queued = record->delivery == mivo::Delivery::FromWorker;
      cases.push_back({{record->shortName, Stuck::InReceive, queued ? 5 : 1, nullptr}, record, nullptr});
    }
  }
  return cases;
}

void CallEveryControl(const FilterCase& c, IBaseFilter* filter) {
  if (c.own)
    c.own->callEveryControl(filter);
  else
    CallRecordGetters(*c.record, filter);
}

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
  for (const FilterCase& filterCase : Cases()) {
    const BlockedCase& c = filterCase.blocked;
    SCOPED_TRACE(c.name);
    const bool video = filterCase.record->medium == mivo::TestMedium::AviYuy2;
    CMediaType type = video ? VideoType(MEDIASUBTYPE_YUY2, 320, 240, kFrame) : PcmType(44100, 2);
    auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, video ? 320 * 240 * 2 : 65536));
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
    ASSERT_EQ(CreateBesideExe(*filterCase.record->clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    {
      Graph graph;
      ASSERT_EQ(graph.Create(), S_OK);
      ASSERT_EQ(graph.AddChain(source.Get(), filter.Get(), L"filter", sink.Get(), &type), S_OK);
      if (c.stuck == Stuck::InReceive) sink->Block();
      ASSERT_EQ(graph.control->Run(), S_OK);
      if (c.stuck == Stuck::InQueryAccept) {
        ASSERT_NO_FATAL_FAILURE(c.newOutputType(filter.Get()));
        holdQueryAccept = true;
      }

      JobThread upstream;
      for (int i = 0; i < c.samples; ++i) upstream.Post([&, i] { source->Send(Sample(video, i)); });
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
        CallBounded([&] { CallEveryControl(filterCase, filter.Get()); }, kBound, step.c_str());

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
