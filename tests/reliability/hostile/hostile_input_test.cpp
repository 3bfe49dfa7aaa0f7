// The short form of the hostile-input run, for make test: a few thousand seeded cases per
// filter, each ending in a defined HRESULT, with the good sample intact after every batch and
// the library free to unload at the end.
#include <gtest/gtest.h>

#include <cstdio>

#include "hostile_run.h"
#include "media_types.h"

namespace mivo_test {
namespace {

constexpr uint64_t kSeed = 16;
constexpr uint64_t kCases = 3000;

class HostileInput : public testing::TestWithParam<HostileFilter> {};

TEST_P(HostileInput, EveryCaseEndsInADefinedResultAndTheFilterStillStreams) {
  ComInit com;
  StepWatchdog watchdog(30000, [](const char* what, const std::string& detail) {
    fprintf(stderr, "%s during: %s\n", what, detail.c_str());
  });
  const HostileRunResult r = RunHostileCases(GetParam(), kSeed, 0, kCases, 8, &watchdog);
  ASSERT_TRUE(r.started) << r.startError;
  EXPECT_EQ(r.tally.cases, kCases);
  for (const std::string& finding : r.tally.findings) ADD_FAILURE() << finding;
  EXPECT_EQ(r.unload, S_OK) << "live objects remain in mivo.ax";
}

INSTANTIATE_TEST_SUITE_P(EachFilter, HostileInput, testing::ValuesIn(HostileFilters()),
                         [](const testing::TestParamInfo<HostileFilter>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (*c != '-') name += *c;
                           return name;
                         });

}  // namespace
}  // namespace mivo_test
