// The short form of the state sequences: twenty seeded sequences per filter, half of them ending
// in our sink, half in the platform's Sample Grabber and Null Renderer. A failure prints the
// seed and sequence; `state_sequences FILTER --seed S --first I --sequences 1` replays it alone.
#include <gtest/gtest.h>

#include <ostream>

#include "media_types.h"
#include "state_sequence.h"

namespace mivo_test {
inline void PrintTo(const SequenceFilter& f, std::ostream* os) { *os << f.name; }
}  // namespace mivo_test

using namespace mivo_test;

namespace {

constexpr uint64_t kSeed = 16;
constexpr int kSequences = 20;
constexpr DWORD kBoundMs = 30000;

class StateSequences : public testing::TestWithParam<SequenceFilter> {};

TEST_P(StateSequences, EveryCallReturnsNothingIsLeftAndACleanRunDeliversTheStream) {
  ComInit com;
  const SequenceFilter& filter = GetParam();
  StepWatchdog watchdog(kBoundMs, nullptr);
  SequenceFigures figures;
  for (int i = 0; i < kSequences; ++i) {
    std::string failure;
    if (!RunStateSequence(filter, kSeed, i, watchdog, &figures, &failure)) {
      ADD_FAILURE() << failure;
      break;
    }
  }
  EXPECT_EQ(figures.finalRunsGood, kSequences);
  EXPECT_EQ(figures.unloadOk, kSequences);
  // Every kind of step came up, so a regression in any of them shows here.
  for (int k = 0; k < kStepKinds; ++k)
    EXPECT_GT(figures.Steps(static_cast<StepKind>(k)), 0) << StepKindName(static_cast<StepKind>(k));
}

INSTANTIATE_TEST_SUITE_P(EachFilter, StateSequences, testing::ValuesIn(SequenceFilters()),
                         [](const testing::TestParamInfo<SequenceFilter>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (*c != '-') name += *c;
                           return name;
                         });

}  // namespace
