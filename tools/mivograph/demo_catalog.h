// The demo: pipelines that make the inputs, then one or more per filter of the library.
#pragma once

namespace mivograph {

struct DemoStep {
  const char* filter;    // the catalog's short name it needs; null for the inputs
  const char* pipeline;  // "{DIR}" stands for the output directory
  const char* output;    // the file it writes, under {DIR}
  const char* what;      // what the file shows and how to look at it
};

extern const DemoStep kDemoSteps[];
extern const int kDemoStepCount;

}  // namespace mivograph
