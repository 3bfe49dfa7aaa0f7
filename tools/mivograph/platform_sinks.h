// Pipeline ends made of the platform's filters: `avisink` (AVI Mux and File Writer) and
// `render` (whatever renderer the graph manager's intelligent connect finds).
#pragma once
#include "streams.h"

#include <string>

#include "element.h"

namespace mivograph {

// avisink path=FILE: the mux and the writer, created; the file is created (truncated) now, so a
// path that cannot be written fails before anything runs.
void CreateAviSink(const std::string& path, Element* e);
// Once both are in the graph, before the mux has an input: Wine 8's mux reconnects its connected
// inputs when its output connects, and that reconnection crashes in its input pin's GetAllocator.
void ConnectAviSinkWriter(IGraphBuilder* graph, Element& e);

// Renders `out` through IGraphBuilder::Render and records the filters the graph manager added;
// when the platform has no renderer for the stream, fails naming the stream's type and the answer.
void RenderPin(IGraphBuilder* graph, IPin* out, const std::string& fromLabel, Element& e);

}  // namespace mivograph
