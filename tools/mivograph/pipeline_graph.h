// A pipeline as a platform filter graph: its elements created, added, connected branch by
// branch in the order written, run until every sink has ended and stopped. The destructor always stops and empties the graph, so no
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
  void Create(const PipelineSpec& spec, bool requireSourceAndSink);
  void Connect();
  // True when options.stopEvent ended the run before end of stream; the graph is stopped either way.
  bool Run(const RunOptions& options);
  double WallSeconds() const { return m_wallSeconds; }
  // Paused: pins active, buffering filters' queues and workers alive, as while running.
  void Pause();
  // While paused: true once every host sink had end of stream within timeoutMs; false at once
  // when the pipeline ends in the platform's filters (a renderer holds its first sample).
  bool WaitForEndOfStream(DWORD timeoutMs);
  void PrintSummary(FILE* out) const;

  std::vector<std::unique_ptr<Element>>& Elements() { return m_elements; }

 private:
  // One connection of a branch: an element's output into the next one's input.
  struct Link {
    int branch = 0;
    int from = 0, to = 0;       // element indexes
    bool fromReference = false;  // written as ID.PIN
    bool toReference = false;    // written as ID.
    std::string fromPin;         // that PIN: "" for the next free one
    std::string fromText, toText;        // as written, for messages
    std::string fromPinName, toPinName;  // the pins connected, as they name themselves
    std::string fileLine;                // filesrc: the stream it took, for the summary
  };
  void CheckShape(bool requireSourceAndSink);
  void ConnectPair(Element& from, Element& to);
  void ConnectLink(Link& link);
  Element* FindLibraryFilter(const std::string& name);
  void ApplySettingsWhileRunning();
  void UseGraphClock();
  void PrintStatisticsLines(double elapsedSeconds) const;
  std::string StreamingFailure() const;
  void TearDown();

  std::vector<std::unique_ptr<Element>> m_elements;
  std::vector<Link> m_links;  // in the order written
  int m_branchCount = 0;
  bool m_hostEnds = true;     // every element that ends a branch is one of our sinks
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
