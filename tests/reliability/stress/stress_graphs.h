// The graphs the stress program cycles: one per filter, from its record, and the same graphs
// without our filter.
#pragma once
#include <filter_record.h>

#include <string>

#include "platform_graph.h"

namespace mivo_test {

struct StressGraph {
  const char* name;    // as the command line spells it: the record's suite name
  const CLSID* clsid;  // null: the baseline graph of that medium
  Medium medium;
  const mivo::FilterDescription* record;  // null for a baseline
};

const StressGraph* FindStressGraph(const std::string& name);
// The graph without our filter that reads the same medium.
const StressGraph& BaselineFor(const StressGraph& graph);
// Every name, separated by spaces, for the usage line.
std::string StressGraphNames();

// What the filter's page and a host call while the graph streams, from another thread, once a
// cycle: each setting of the record in turn set to its stress value for this cycle, if it has
// any, then read back, if it can be. Only returning matters here: the results depend on the
// state the call meets.
void TouchSettings(const StressGraph& graph, IBaseFilter* filter, int cycle);

}  // namespace mivo_test
