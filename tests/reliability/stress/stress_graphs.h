// The graphs the stress program cycles: one per filter, and the same graphs without our filter.
#pragma once
#include <string>

#include "platform_graph.h"

namespace mivo_test {

struct StressGraph {
  const char* name;    // as the command line spells it
  const CLSID* clsid;  // null: the baseline graph of that medium
  Medium medium;
  // What the filter's page and a host call while the graph streams, from another thread, once a
  // cycle. Only returning matters here: the results depend on the state the call meets.
  void (*touchSettings)(IBaseFilter* filter, int cycle);
};

const StressGraph* FindStressGraph(const std::string& name);
// The graph without our filter that reads the same medium.
const StressGraph& BaselineFor(const StressGraph& graph);
// Every name, separated by spaces, for the usage line.
std::string StressGraphNames();

}  // namespace mivo_test
