// Each of our filters between the platform's own filters: File Source, parser, Sample Grabber,
// our filter, Sample Grabber, Null Renderer. Behind the first grabber our filter is never told
// its upstream allocator; with the parser connected straight to it, it is.
#include "platform_filter_cases.h"

#include <string>

#include "bounded_calls.h"

using namespace mivo_test;

namespace {

constexpr DWORD kCompleteMs = 20000, kStopMs = 10000;

using GraphParam = std::tuple<FilterCase, Upstream>;

std::string ParamName(const testing::TestParamInfo<GraphParam>& info) {
  return std::string(std::get<0>(info.param).name) +
         (std::get<1>(info.param) == Upstream::Grabber ? "_NoAllocatorAnnounced" : "_AllocatorAnnounced");
}

class PlatformFiltersGraph : public testing::TestWithParam<GraphParam> {};

}  // namespace

TEST_P(PlatformFiltersGraph, ConnectsCarriesEverySampleCompletesAndStops) {
  ComInit com;
  const FilterCase& c = std::get<0>(GetParam());
  const std::wstring path = ShortMediumPath(L"mivo_platform_", c);
  ASSERT_TRUE(WriteShortMedium(c.medium, path));
  const LONG liveAtStart = CBaseObject::ObjectsActive();
  {
    ComPtr<IBaseFilter> filter = CreateConfigured(c);
    ASSERT_TRUE(filter);
    PlatformGraph graph;
    graph.after.RecordSamples();
    const char* failedStep = nullptr;
    const HRESULT built = graph.Build(path, c.medium, filter.Get(), &failedStep, std::get<1>(GetParam()));
    filter.Reset();
    ASSERT_EQ(built, S_OK) << "failed to " << failedStep;

    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    EXPECT_EQ(graph.WaitForCompletion(kCompleteMs), S_OK) << "no EC_COMPLETE";
    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = graph.Stop(); }, kStopMs, "IMediaControl::Stop");
    EXPECT_EQ(stopped, S_OK);

    ExpectSamples(c.medium, graph.after.Samples(), ExpectedRun(c, 0, 0));
    graph.Release();
  }
  DeleteFileW(path.c_str());
  EXPECT_EQ(CBaseObject::ObjectsActive(), liveAtStart);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, PlatformFiltersGraph,
                         testing::Combine(testing::ValuesIn(kFilterCases),
                                          testing::Values(Upstream::Grabber, Upstream::Parser)),
                         ParamName);
