// Hostile input to one filter of mivo.ax, in process: seeded random media types and samples
// through the filter's real pin calls (see hostile_rig.h). Prints counts, never payloads:
//   filter=NAME seed=S first=F cases=N probes=P passed_on=N findings=K seconds=T unload=HR
//   result filter=NAME kind=KIND hr=HR count=N
//   FINDING NAME seed=S case=I: WHAT        (standard error, at once)
// A step that outlasts its bound, or a crash, ends the process with a line naming the case.
//
//   hostile_input FILTER [--cases N] [--seed S] [--first F] [--batch B] [--bound-ms MS]
// Exit 0 when every case ended in a defined HRESULT, every probe came through and the library
// could unload at the end.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostile_run.h"
#include "media_types.h"

using namespace mivo_test;

int main(int argc, char** argv) {
  const HostileFilter* filter = argc > 1 ? FindHostileFilter(argv[1]) : nullptr;
  uint64_t cases = 10000, seed = 1, first = 0, batch = 8;
  DWORD boundMs = 30000;
  bool ok = filter != nullptr;
  for (int i = 2; ok && i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!strcmp(argv[i], "--cases") && more)
      cases = strtoull(argv[++i], nullptr, 10);
    else if (!strcmp(argv[i], "--seed") && more)
      seed = strtoull(argv[++i], nullptr, 10);
    else if (!strcmp(argv[i], "--first") && more)
      first = strtoull(argv[++i], nullptr, 10);
    else if (!strcmp(argv[i], "--batch") && more)
      batch = strtoull(argv[++i], nullptr, 10);
    else if (!strcmp(argv[i], "--bound-ms") && more)
      boundMs = static_cast<DWORD>(atol(argv[++i]));
    else
      ok = false;
  }
  if (!ok || batch == 0) {
    fprintf(stderr,
            "usage: hostile_input FILTER [--cases N] [--seed S] [--first F] [--batch B] [--bound-ms MS]\n"
            "filters:");
    for (const HostileFilter& f : HostileFilters()) fprintf(stderr, " %s", f.name);
    fprintf(stderr, "\n");
    return 2;
  }
  const std::string name = filter->name;
  StepWatchdog watchdog(boundMs, [name, seed](const char* what, const std::string& detail) {
    printf("filter=%s seed=%llu result=%s steps=\"%s\"\n", name.c_str(), static_cast<unsigned long long>(seed), what,
           detail.c_str());
    fflush(stdout);
  });
  ComInit com;
  const HostileRunResult r = RunHostileCases(*filter, seed, first, cases, batch, &watchdog);
  if (!r.started) {
    printf("filter=%s seed=%llu result=failed detail=\"%s\"\n", name.c_str(), static_cast<unsigned long long>(seed),
           r.startError.c_str());
    return 1;
  }
  for (const auto& kind : r.tally.results)
    for (const auto& hr : kind.second)
      printf("result filter=%s kind=%s hr=%s count=%llu\n", name.c_str(), kind.first.c_str(), HrName(hr.first).c_str(),
             static_cast<unsigned long long>(hr.second));
  printf("filter=%s seed=%llu first=%llu cases=%llu probes=%llu passed_on=%llu findings=%zu seconds=%.1f unload=%s\n",
         name.c_str(), static_cast<unsigned long long>(seed), static_cast<unsigned long long>(first),
         static_cast<unsigned long long>(r.tally.cases), static_cast<unsigned long long>(r.tally.probes),
         static_cast<unsigned long long>(r.tally.passedOn), r.tally.findings.size(), r.seconds,
         HrName(r.unload).c_str());
  fflush(stdout);
  return r.tally.findings.empty() && r.unload == S_OK ? 0 : 1;
}
