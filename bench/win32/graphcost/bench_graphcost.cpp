// Each filter's own cost in the platform's graph: the same stream from our source to the Null
// Renderer without a filter, with the time offset filter at offset 0 (one pass-through hop) and
// with the filter, beside the cores' functions on the same data. Rounds are interleaved so every
// variant sees the same machine; each figure is the best of the rounds: on a shared machine a
// pass only ever gets slower (a server round trip or a wake-up waiting for a busy core).
//
//   bench_graphcost.exe [--rounds N] [--case TEXT] [--profile with|hop|without]
// --case keeps the cases whose "filter, data" contains TEXT; --profile runs one of the three
// graphs, round after round, for a profiler or a count of the platform's server requests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <mivo/itimeoffsetfilter.h>

#include <filter_profiles.h>

#include "cost_case.h"
#include "media_types.h"
#include "mivo_module.h"

using namespace mivo_test;

namespace {

// The fastest pass that completed; -1 when none did.
double Best(const std::vector<double>& v) {
  double best = -1;
  for (double x : v) {
    if (x >= 0 && (best < 0 || x < best)) best = x;
  }
  return best;
}

ComPtr<IBaseFilter> Create(REFCLSID clsid) {
  ComPtr<IBaseFilter> filter;
  if (FAILED(CreateBesideExe(clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()))) filter.Reset();
  return filter;
}

double TimeWithFilter(const CostCase& c) {
  ComPtr<IBaseFilter> filter = Create(c.clsid);
  if (!filter) return -1;
  if (c.configure) c.configure(filter.Get());
  return TimeChain(c.stream, filter.Get());
}

// Offset 0: the samples pass unchanged, so what it costs is the hop alone.
double TimeHop(const CostCase& c) {
  ComPtr<IBaseFilter> filter = Create(CLSID_MivoTimeOffset);
  if (!filter) return -1;
  return TimeChain(c.stream, filter.Get());
}

struct Figures {
  double without, hop, with, kernels;  // seconds for the whole stream
  double trip;                         // seconds for one trip through the platform's allocator
};

Figures Measure(const CostCase& c, int rounds) {
  std::vector<double> without, hop, with, kernels, trips;
  TimeWithFilter(c);  // warm-up: the module, the graph manager, the heap
  for (int r = 0; r < rounds; ++r) {
    without.push_back(TimeChain(c.stream, nullptr));
    hop.push_back(TimeHop(c));
    with.push_back(TimeWithFilter(c));
    kernels.push_back(c.kernels(c.stream));
    trips.push_back(AllocatorTripSeconds(static_cast<long>(c.stream.payload.size()), c.stream.count) / c.stream.count);
  }
  return {Best(without), Best(hop), Best(with), Best(kernels), Best(trips)};
}

// Every filter's cases, each filter's from its bench folder.
std::vector<CostCase> AllCases() {
  std::vector<CostCase> cases;
  for (const FilterCostCases& filter : CostCaseRows()) cases.insert(cases.end(), filter.begin(), filter.end());
  return cases;
}

// The filters whose bench folder has no cost case, so a filter added without one is named, not
// silently left out of the table.
void PrintFiltersWithoutCases(const std::vector<CostCase>& cases) {
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    const bool measured =
        std::any_of(cases.begin(), cases.end(), [&](const CostCase& c) { return c.clsid == *record->clsid; });
    if (!measured) printf("No cost case for %s (bench/win32/<filter>/cost_case.cpp).\n", record->shortName);
  }
}

void PrintRow(const CostCase& c, const Figures& f) {
  if (f.without < 0 || f.hop < 0 || f.with < 0 || f.kernels < 0 || f.trip < 0) {
    printf("| %s | %s | no pass completed:%s%s%s%s%s |\n", c.filter, c.data, f.without < 0 ? " without" : "",
           f.hop < 0 ? " hop" : "", f.with < 0 ? " with" : "", f.kernels < 0 ? " kernels" : "",
           f.trip < 0 ? " allocator" : "");
    return;
  }
  const double perSample = 1e6 / static_cast<double>(c.stream.count);
  const double megabytes = static_cast<double>(c.stream.payload.size()) * static_cast<double>(c.stream.count) / 1e6;
  const double own = f.with - f.without, hopCost = f.hop - f.without;
  const double goal = 1.5 * f.kernels + hopCost;
  const double trips = c.ownBuffersPerInput * f.trip * static_cast<double>(c.stream.count);
  char ratio[16] = "—", ratioWithTrips[16] = "—";  // a goal at or below 0 is within the noise
  if (goal > 0) snprintf(ratio, sizeof ratio, "%.2f", own / goal);
  if (goal + trips > 0) snprintf(ratioWithTrips, sizeof ratioWithTrips, "%.2f", own / (goal + trips));
  printf("| %s | %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %s | %s | %.0f |\n", c.filter, c.data,
         f.without * perSample, hopCost * perSample, own * perSample, (own - hopCost) * perSample,
         f.kernels * perSample, goal * perSample, trips * perSample, ratio, ratioWithTrips, own / megabytes * 1e6);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  const char* only = nullptr;
  const char* profile = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = std::max(1, atoi(argv[++i]));
    else if (!strcmp(argv[i], "--case") && i + 1 < argc)
      only = argv[++i];
    else if (!strcmp(argv[i], "--profile") && i + 1 < argc)
      profile = argv[++i];
  }
  ComInit com;
  std::vector<CostCase> cases = AllCases();
  PrintFiltersWithoutCases(cases);
  if (only) {
    cases.erase(std::remove_if(cases.begin(), cases.end(),
                               [&](const CostCase& c) {
                                 return std::string(c.filter).append(", ").append(c.data).find(only) ==
                                        std::string::npos;
                               }),
                cases.end());
  }
  if (profile) {
    for (const CostCase& c : cases) {
      for (int r = 0; r < rounds; ++r) {
        const double seconds = !strcmp(profile, "hop")       ? TimeHop(c)
                               : !strcmp(profile, "without") ? TimeChain(c.stream, nullptr)
                                                             : TimeWithFilter(c);
        printf("%s, %s, %s: %.1f us/sample\n", c.filter, c.data, profile, seconds * 1e6 / c.stream.count);
      }
    }
    return 0;
  }
  printf("Best of %d interleaved rounds; µs per input sample unless marked.\n\n", rounds);
  printf(
      "| filter | data | graph without | hop | own (with − without) | own beyond hop | kernels | goal (1.5 × kernels + "
      "hop) | platform buffer trips | own ÷ goal | own ÷ (goal + trips) | own µs/MB |\n");
  printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const CostCase& c : cases) PrintRow(c, Measure(c, rounds));
  return 0;
}
