// The long form of the state sequences: N seeded sequences of one filter from index FIRST, with
// their figures as lines that scripts/state_sequences adds up (sequence_figures.h). The first
// broken rule ends the run with a line naming the seed, sequence and step; a hang or a crash ends
// it through the watchdog with the step under way.
//   state_sequences FILTER [--sequences N] [--first I] [--seed S] [--bound-ms MS] [--trace]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media_types.h"
#include "state_sequence.h"

using namespace mivo_test;

namespace {

struct Options {
  const SequenceFilter* filter = nullptr;
  int sequences = 1000;
  int first = 0;
  uint64_t seed = 16;
  DWORD boundMs = 30000;
};

bool Parse(int argc, char** argv, Options* o) {
  if (argc < 2 || !(o->filter = FindSequenceFilter(argv[1]))) return false;
  for (int i = 2; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!strcmp(argv[i], "--sequences") && more)
      o->sequences = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--first") && more)
      o->first = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--seed") && more)
      o->seed = strtoull(argv[++i], nullptr, 0);
    else if (!strcmp(argv[i], "--trace"))
      TraceSequenceSteps(true);
    else if (!strcmp(argv[i], "--bound-ms") && more)
      o->boundMs = static_cast<DWORD>(atol(argv[++i]));
    else
      return false;
  }
  return o->sequences > 0 && o->first >= 0 && o->boundMs > 0;
}

void Line(const Options& o, const std::string& text) {
  printf("filter=%s %s\n", o.filter->name, text.c_str());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    fprintf(stderr,
            "usage: state_sequences FILTER [--sequences N] [--first I] [--seed S] [--bound-ms MS]\nfilters: %s\n",
            SequenceFilterNames().c_str());
    return 2;
  }
  ComInit com;
  StepWatchdog* self = nullptr;
  StepWatchdog watchdog(o.boundMs, [&](const char* what, const std::string& detail) {
    // Every step under way, the hung one among them, says where each thread was.
    Line(o, std::string("result=") + what + " detail=" + detail +
                "; under way: " + (self ? self->StepsUnderWay() : std::string()));
  });
  self = &watchdog;
  char run[96];
  snprintf(run, sizeof run, "seed=0x%llx first=%d sequences=%d", static_cast<unsigned long long>(o.seed), o.first,
           o.sequences);
  Line(o, run);
  SequenceFigures figures;
  std::string failure;
  bool ok = true;
  for (int i = o.first; i < o.first + o.sequences && ok; ++i)
    ok = RunStateSequence(*o.filter, o.seed, i, watchdog, &figures, &failure);
  for (const std::string& line : figures.Lines()) Line(o, line);
  Line(o, ok ? "result=ok" : "result=failed detail=" + failure);
  return ok ? 0 : 1;
}
