/*
 * Connects an output pin through the graph manager and works out which filters that brought in by
 * comparing the graph before and after. TryRenderPin does this and cleans up after a failure,
 * while RenderPin turns a failure into a message and records the result in the element.
 */
#include "render_pin.h"

#include <vector>

#include "errors.h"
#include "graph_walk.h"
#include "hresult_names.h"
#include "media_format.h"
#include "pipeline_graph.h"

namespace mivograph {

namespace {

// Why an audio stream finds no renderer on a machine without a sound device: the platform's
// DirectSound renderer is the one that would take it, and it cannot be created.
std::string AudioRendererNote(IPin* out) {
  // Judges the stream by the first media type the pin offers.
  AM_MEDIA_TYPE* mt = FirstMediaType(out);
  bool audio = mt && IsEqualGUID(mt->majortype, MEDIATYPE_Audio);
  if (mt) DeleteMediaType(mt);
  if (!audio) return std::string();
  ComPtr<IBaseFilter> dsound;
  HRESULT hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                dsound.ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr)) return std::string();
  return "; the platform's DirectSound Renderer cannot be created (" + HresultName(hr) +
         "): no audio device, or Wine's audio driver is off";
}

}  // namespace

HRESULT TryRenderPin(IGraphBuilder* graph, IPin* out, std::vector<ComPtr<IBaseFilter>>* added) {
  const std::vector<ComPtr<IBaseFilter>> before = GraphFilters(graph);
  HRESULT hr = graph->Render(out);
  std::vector<ComPtr<IBaseFilter>> inserted = NewFilters(before, GraphFilters(graph));
  if (FAILED(hr)) {
    // A failed Render may leave filters behind; removing them lets the caller try something else
    // on the same graph.
    for (const ComPtr<IBaseFilter>& f : inserted) graph->RemoveFilter(f.Get());
    inserted.clear();
  }
  *added = std::move(inserted);
  return hr;
}

std::string RenderFailure(IPin* out, const std::string& fromLabel, HRESULT hr) {
  return "render: the platform has no renderer for " + fromLabel + "'s stream (" + OfferedTypes(out) +
         "): IGraphBuilder::Render gave " + HresultName(hr) + AudioRendererNote(out);
}

void RenderPin(IGraphBuilder* graph, IPin* out, const std::string& fromLabel, Element& e) {
  // On failure e.added is already empty here, because TryRenderPin clears its list before
  // assigning it.
  HRESULT hr = TryRenderPin(graph, out, &e.added);
  if (FAILED(hr)) Fail(RenderFailure(out, fromLabel, hr));
  e.through = FilterNames(e.added);
}

}  // namespace mivograph
