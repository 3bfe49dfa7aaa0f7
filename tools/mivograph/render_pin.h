// The `render` end: connects the last pin through the graph manager's intelligent connect, to
// whatever renderer the platform has for the stream.
#pragma once
#include "streams.h"

#include <string>
#include <vector>

#include "element.h"

namespace mivograph {

// Renders `out` through IGraphBuilder::Render and records the filters the graph manager added;
// when the platform has no renderer for the stream, fails naming the stream's type and the answer.
void RenderPin(IGraphBuilder* graph, IPin* out, const std::string& fromLabel, Element& e);
// The same without failing: on success *added holds what the graph manager inserted; on failure
// whatever it left behind is removed again.
HRESULT TryRenderPin(IGraphBuilder* graph, IPin* out, std::vector<ComPtr<IBaseFilter>>* added);
// The one line RenderPin fails with, for a stream that found no renderer.
std::string RenderFailure(IPin* out, const std::string& fromLabel, HRESULT hr);

}  // namespace mivograph
