// Each filter linked into this program, with a `new` that fails the k-th allocation of a run:
// creation, connection, a short stream, the stream again, teardown, for k = 0, 1, 2, ... until
// a run makes no failing allocation. Every run must end in a defined result (no crash, nothing
// thrown across a COM call), with every object and every allocation released; the last run is
// a clean one and must deliver what a run without the replaced `new` does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "failing_new.h"
#include "fault_plan.h"
#include "filter_factories.h"
#include "library_filters.h"
#include "media_types.h"
#include "neighbour_run.h"

using namespace mivo_test;

namespace {

struct LinkedFilter {
  LibraryFilter filter;
  CUnknown* (*create)(IUnknown*, HRESULT*);
};

// Both lists are in the class table's order; a filter's first row is the filter's own.
template <size_t... I>
constexpr auto LinkedFiltersOf(std::index_sequence<I...>) {
  static_assert(std::size(kFilterFactories) == std::size(kLibraryFilters));
  return std::array<LinkedFilter, sizeof...(I)>{LinkedFilter{kLibraryFilters[I], kFilterFactories[I]->m_lpfnNew}...};
}
constexpr auto kLinkedFilters = LinkedFiltersOf(std::make_index_sequence<std::size(kLibraryFilters)>());

void PrintTo(const LinkedFilter& f, std::ostream* os) { *os << f.filter.name; }

HRESULT CreateLinked(CUnknown* (*create)(IUnknown*, HRESULT*), IBaseFilter** filter) {
  *filter = nullptr;
  HRESULT hr = S_OK;
  CUnknown* object = create(nullptr, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    delete object;
    return hr;
  }
  object->NonDelegatingAddRef();
  hr = object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
  object->NonDelegatingRelease();
  return hr;
}

const char* g_filterName = "";
long g_allocation = -1;

// An exception that reached the top of a thread crossed a COM call: name the allocation.
[[noreturn]] void OnTerminate() {
  fprintf(stderr, "CRASH: %s, allocation %ld failed in step \"%s\" and its exception was not caught\n", g_filterName,
          g_allocation, failing_new::FailedStep());
  fflush(stderr);
  _exit(4);
}

class FailingNew : public ::testing::TestWithParam<LinkedFilter> {};

TEST_P(FailingNew, EveryAllocationFailsInTurnAndEachRunEndsCleanly) {
  const LinkedFilter& f = GetParam();
  ComInit com;
  g_filterName = f.filter.name;
  std::set_terminate(OnTerminate);
  const char* only = getenv("MIVO_FAILING_FILTER");
  if (only && *only && std::string(only) != f.filter.name) GTEST_SKIP() << "MIVO_FAILING_FILTER=" << only;
  const char* shapesText = getenv("MIVO_FAILING_SHAPES");
  const char* seedText = getenv("MIVO_FAILING_SEED");
  const long shapes = shapesText && *shapesText ? strtol(shapesText, nullptr, 10) : 0;
  const long seed = seedText && *seedText ? strtol(seedText, nullptr, 10) : 1;
  RunOptions options;
  options.create = [&](IBaseFilter** filter) { return CreateLinked(f.create, filter); };
  options.buffering = f.filter.record->delivery == mivo::Delivery::FromWorker;
  options.onStep = failing_new::SetStep;
  options.direct = true;
  long totalRuns = 0;
  std::string firstSteps;
  long firstAllocations = 0;
  const DWORD began = GetTickCount();
  for (long s = 0; s <= shapes; ++s) {
    const uint32_t shapeSeed = s == 0 ? 0 : static_cast<uint32_t>(seed + s - 1);
    StreamShape shape;
    MakeShape(f.filter, shapeSeed, &shape);
    RunRecord reference;
    options.outputType = nullptr;
    failing_new::FailAt(-1);
    ASSERT_EQ(RunStream(shape, Fault{}, options, &reference), "") << f.filter.name << ": a run without failures";
    ASSERT_FALSE(reference.delivered.empty());
    options.outputType = &reference.outputType;

    long allocations = 0;
    std::string steps;
    for (long k = 0;; ++k) {
      const LONG objects = CBaseObject::ObjectsActive();
      const long live = failing_new::Live();
      g_allocation = k;
      failing_new::FailAt(k);
      RunRecord run;
      const std::string problems = RunStream(shape, Fault{}, options, &run);
      const bool failed = failing_new::Failed();
      // The run that fails nothing counts every allocation; its counts are kept in a static buffer.
      const char* stepCounts = failed ? nullptr : failing_new::StepCounts();
      if (!failed) allocations = failing_new::Allocations();
      const char* where = failing_new::FailedStep();
      if (getenv("MIVO_FAILING_NEW_TRACE"))
        fprintf(stderr, "%s shape %u allocation %ld (%s): %s\n", f.filter.name, shapeSeed, k, where, problems.c_str());
      failing_new::FailAt(-1);
      ++totalRuns;
      std::string at;
      {
        AllocationsExempt exempt;
        at = std::string(f.filter.name) + ", shape seed " + std::to_string(shapeSeed) + ", allocation " +
             std::to_string(k) + " (" + where + ")";
      }
      EXPECT_EQ(CBaseObject::ObjectsActive(), objects) << at << ": objects left alive";
      if (failing_new::Live() != live) failing_new::DumpLive();
      EXPECT_EQ(failing_new::Live(), live) << at << ": allocations not freed";
      // Whatever reached the sink is still what a clean run delivers.
      EXPECT_TRUE(IsSubsequence(run.delivered, reference.delivered) ||
                  IsSubsequence(run.recovered, reference.delivered))
          << at << ": a corrupted sample";
      if (!failed) {
        steps = stepCounts;
        EXPECT_EQ(problems, "") << at << ": the run past the last allocation";
        EXPECT_EQ(run.recovered, reference.delivered) << at << ": the run past the last allocation";
        break;
      }
      ASSERT_LT(k, 100000) << at << ": allocations never end";
    }
    if (s == 0) {
      firstSteps = steps;
      firstAllocations = allocations;
    }
  }
  printf("FAILING-NEW filter=%s shapes=%ld seed=%ld runs=%ld seconds=%.1f allocations=%ld steps: %s\n", f.filter.name,
         shapes + 1, seed, totalRuns, (GetTickCount() - began) / 1000.0, firstAllocations, firstSteps.c_str());
  fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, FailingNew, ::testing::ValuesIn(kLinkedFilters),
                         [](const ::testing::TestParamInfo<LinkedFilter>& info) {
                           return std::string(info.param.filter.name);
                         });

}  // namespace
