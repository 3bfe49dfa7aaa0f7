// A pipeline as a platform filter graph: its elements created, added, connected in order,
// run to end of stream and stopped. The destructor always stops and empties the graph, so no
// failure leaves a graph running.
#pragma once
#include "streams.h"

#include <memory>
#include <string>
#include <vector>

#include "element.h"
#include "pipeline_parse.h"

namespace mivograph {

struct RunOptions {
  double timeoutSeconds = 0;  // 0: none
  bool quiet = false;
  std::string propsElement;  // a library filter to open the property frame on while running
  bool stats = false;        // a line of every library filter's counters each second
  // The graph's reference clock (IFilterGraph::SetDefaultSyncSource), so that whatever waits
  // on it paces to real time; a live source brings it too. Without: no clock at all.
  bool clock = false;
  HANDLE stopEvent = nullptr;  // once set (Ctrl-C), the run stops the graph as at end of stream
};

class PipelineGraph {
 public:
  PipelineGraph() = default;
  PipelineGraph(const PipelineGraph&) = delete;
  PipelineGraph& operator=(const PipelineGraph&) = delete;
  ~PipelineGraph();

  // Each step throws a Failure with its one-line message.
  void Create(const std::vector<ElementSpec>& specs, bool requireSourceAndSink);
  void Connect();
  // True when options.stopEvent ended the run before end of stream; the graph is stopped either way.
  bool Run(const RunOptions& options);
  double WallSeconds() const { return m_wallSeconds; }
  // Paused: pins active, buffering filters' queues and workers alive, as while running.
  void Pause();
  // While paused: true once the last host sink had end of stream within timeoutMs; false at
  // once when the pipeline ends in the platform's filters (a renderer holds its first sample).
  bool WaitForEndOfStream(DWORD timeoutMs);
  void PrintSummary(FILE* out) const;

  std::vector<std::unique_ptr<Element>>& Elements() { return m_elements; }

 private:
  void ConnectPair(Element& from, Element& to);
  Element* FindLibraryFilter(const std::string& name);
  void ApplySettingsWhileRunning();
  void UseGraphClock();
  void PrintStatisticsLines(double elapsedSeconds) const;
  std::string StreamingFailure() const;
  void TearDown();

  std::vector<std::unique_ptr<Element>> m_elements;
  ComPtr<IGraphBuilder> m_graph;
  ComPtr<IMediaControl> m_control;
  ComPtr<IMediaEvent> m_events;
  double m_wallSeconds = 0;
};

// Every media type a pin offers, described, joined with " | "; "no type" when it offers none.
std::string OfferedTypes(IPin* pin);
// The name a filter was given in its graph; "?" when it cannot say.
std::string FilterName(IBaseFilter* filter);

}  // namespace mivograph
