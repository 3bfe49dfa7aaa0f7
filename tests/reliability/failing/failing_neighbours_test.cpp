// Each filter between our source and a sink whose allocator and pin fail on command: every kind
// of failing call, at each of its call indices in a clean run of a short stream. Upstream gets
// the failure as the contract says, nothing corrupted reaches the sink, and after a stop or a
// flush the same stream goes through intact.
//
// The short form tries the first and the last call of each kind on the fixed stream; with
// MIVO_FAILING_SHAPES=N it tries every index on that stream and on N more drawn from
// MIVO_FAILING_SEED (default 1) on, for the filter MIVO_FAILING_FILTER names (default all),
// and prints its figures (scripts/failing_neighbours). MIVO_FAILING_TRACE=1 prints each clean run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "library_filters.h"
#include "media_types.h"
#include "mivo_module.h"
#include "neighbour_run.h"

using namespace mivo_test;

namespace {

long EnvNumber(const char* name, long fallback) {
  const char* text = getenv(name);
  return text && *text ? strtol(text, nullptr, 10) : fallback;
}

bool Buffering(const LibraryFilter& f) { return f.record->delivery == mivo::Delivery::FromWorker; }

// How the run ended, for the figures.
std::string Outcome(const Fault& fault, const RunRecord& run) {
  if (!run.fired) return "not reached";
  if (FAILED(run.connectOut)) return "connection failed";
  if (FAILED(run.run)) return "run failed";
  if (!run.errorAborts.empty()) return "type refused, EC_ERRORABORT";
  for (HRESULT h : run.sent)
    if (h == fault.result && fault.result != S_OK)
      return FAILED(h) ? "failure returned upstream" : "S_FALSE returned upstream";
  return "absorbed";
}

struct Figures {
  long cases = 0, findings = 0;
  std::map<std::string, long> byKind, byOutcome;
};

class FailingNeighbours : public ::testing::TestWithParam<LibraryFilter> {};

TEST_P(FailingNeighbours, EveryFailureReportedNothingCorruptedStreamRecovers) {
  const LibraryFilter& f = GetParam();
  const char* only = getenv("MIVO_FAILING_FILTER");
  if (only && *only && std::string(only) != f.name) GTEST_SKIP() << "MIVO_FAILING_FILTER=" << only;
  const long shapes = EnvNumber("MIVO_FAILING_SHAPES", 0);
  const long seed = EnvNumber("MIVO_FAILING_SEED", 1);
  const bool full = shapes > 0;
  ComInit com;
  RunOptions options;
  options.create = [&](IBaseFilter** filter) {
    return CreateBesideExe(*f.clsid, IID_IBaseFilter, reinterpret_cast<void**>(filter));
  };
  options.buffering = Buffering(f);
  Figures figures;
  const DWORD began = GetTickCount();
  for (long s = 0; s <= shapes; ++s) {
    const uint32_t shapeSeed = s == 0 ? 0 : static_cast<uint32_t>(seed + s - 1);
    StreamShape shape;
    MakeShape(f, shapeSeed, &shape);
    RunRecord clean;
    const std::string cleanProblems = RunStream(shape, Fault{}, options, &clean);
    ASSERT_EQ(cleanProblems, "") << f.name << " shape " << shapeSeed << ": the clean run";
    ASSERT_FALSE(clean.delivered.empty()) << f.name << " shape " << shapeSeed << ": a clean run delivers nothing";
    ASSERT_EQ(clean.recovered, clean.delivered)
        << f.name << " shape " << shapeSeed << ": a clean run differs from itself";
    if (getenv("MIVO_FAILING_TRACE"))
      fprintf(stderr, "%s shape %u: %zu delivered, end of stream %d/%d, %ld end-of-stream calls\n", f.name, shapeSeed,
              clean.delivered.size(), clean.endOfStreamSeen, clean.recoveredEndOfStream,
              clean.counts[static_cast<int>(NeighbourCall::EndOfStream)]);
    options.outputType = &clean.outputType;
    int recoveryTurn = 0;
    for (int k = 0; k < kNeighbourCallKinds; ++k) {
      const auto call = static_cast<NeighbourCall>(k);
      const long count = clean.counts[k];
      std::vector<long> indices;
      for (long i = 0; i < count; ++i)
        if (full || i == 0 || i == count - 1) indices.push_back(i);
      for (HRESULT result : FaultResults(call)) {
        for (long index : indices) {
          Fault fault{call, result, index};
          options.recovery = (recoveryTurn++ % 2) ? Recovery::Flush : Recovery::Stop;
          RunRecord run;
          std::string verdict = RunStream(shape, fault, options, &run);
          // A stateful filter's later output follows from the input it took, not the whole stream.
          RunRecord reducedRun;
          const bool differs = !IsSubsequence(run.delivered, clean.delivered);
          if (differs) {
            StreamShape reduced;
            WithoutRefusedSamples(shape, run, &reduced);
            RunOptions plain = options;
            plain.outputType = &clean.outputType;
            verdict += RunStream(reduced, Fault{}, plain, &reducedRun);
            ++figures.byOutcome["compared with the input taken"];
          }
          const std::string judged = Judge(fault, options.buffering, clean, differs ? &reducedRun : nullptr, run);
          if (!judged.empty()) verdict += (verdict.empty() ? "" : "; ") + judged;
          ++figures.cases;
          ++figures.byKind[CallName(call)];
          ++figures.byOutcome[Outcome(fault, run)];
          if (!verdict.empty()) ++figures.findings;
          EXPECT_EQ(verdict, "") << f.name << ", shape seed " << shapeSeed << ", " << FaultName(fault)
                                 << ", recovery by " << (options.recovery == Recovery::Stop ? "stop" : "flush");
        }
      }
    }
    options.outputType = nullptr;
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK) << f.name << ": objects left alive";
  if (full) {
    printf("FIGURES filter=%s shapes=%ld seed=%ld cases=%ld findings=%ld seconds=%.1f", f.name, shapes + 1, seed,
           figures.cases, figures.findings, (GetTickCount() - began) / 1000.0);
    for (const auto& [kind, n] : figures.byKind) printf(" kind:%s=%ld", kind.c_str(), n);
    for (const auto& [outcome, n] : figures.byOutcome) {
      std::string key = outcome;
      for (char& c : key)
        if (c == ' ') c = '_';
      printf(" outcome:%s=%ld", key.c_str(), n);
    }
    printf("\n");
    fflush(stdout);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, FailingNeighbours, ::testing::ValuesIn(kLibraryFilters),
                         [](const ::testing::TestParamInfo<LibraryFilter>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
