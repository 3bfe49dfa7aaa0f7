/*
 * Parses the arguments of the run command, then creates, connects and runs one pipeline in that
 * order. Argument mistakes are thrown as usage failures before a graph exists.
 */
#include <cstdio>

#include "commands.h"
#include "errors.h"
#include "pipeline_graph.h"
#include "setting_values.h"

namespace mivograph {

void RunPipeline(const std::string& pipeline, double timeoutSeconds, bool quiet, const std::string& propsElement,
                 bool stats) {
  PipelineGraph graph;
  graph.Create(ParsePipeline(pipeline), true);
  graph.Connect();
  RunOptions options;
  options.timeoutSeconds = timeoutSeconds;
  options.quiet = quiet;
  options.propsElement = propsElement;
  options.stats = stats;
  graph.Run(options);
  if (!quiet) graph.PrintSummary(stdout);
}

int CommandRun(const std::vector<std::string>& args) {
  std::string pipeline;
  // Zero means that no timeout was given; the option refuses zero and below, so the two cases stay
  // distinct.
  double timeout = 0;
  bool quiet = false;
  bool stats = false;
  std::string props;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--props") {
      if (i + 1 >= args.size()) FailUsage("--props takes the name of a filter of the pipeline");
      props = args[++i];
    } else if (args[i] == "--quiet") {
      quiet = true;
    } else if (args[i] == "--stats") {
      stats = true;
    } else if (args[i] == "--timeout") {
      if (i + 1 >= args.size() || !ParseDouble(args[i + 1], &timeout) || timeout <= 0)
        FailUsage("--timeout takes a positive number of seconds");
      ++i;
    } else if (pipeline.empty()) {
      // The first argument that is no option becomes the pipeline. Unquoted, a ! b arrives as
      // three arguments, and the second, '!', is reported as extra.
      pipeline = args[i];
    } else {
      FailUsage("run takes the pipeline as one argument; quote it ('" + args[i] + "' is extra)");
    }
  }
  if (pipeline.empty()) FailUsage("run needs a PIPELINE");
  RunPipeline(pipeline, timeout, quiet, props, stats);
  return kExitOk;
}

}  // namespace mivograph
