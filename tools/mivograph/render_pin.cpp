#include "render_pin.h"

#include <vector>

#include "errors.h"
#include "hresult_names.h"
#include "media_format.h"
#include "pipeline_graph.h"

namespace mivograph {

namespace {

bool InList(const std::vector<ComPtr<IBaseFilter>>& list, IBaseFilter* f) {
  for (const ComPtr<IBaseFilter>& g : list)
    if (g.Get() == f) return true;
  return false;
}

std::vector<ComPtr<IBaseFilter>> GraphFilters(IGraphBuilder* graph) {
  std::vector<ComPtr<IBaseFilter>> filters;
  ComPtr<IEnumFilters> e;
  if (FAILED(graph->EnumFilters(e.ReleaseAndGetAddressOf()))) return filters;
  ComPtr<IBaseFilter> f;
  while (e->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK) filters.push_back(std::move(f));
  return filters;
}

// Why an audio stream finds no renderer on a machine without a sound device: the platform's
// DirectSound renderer is the one that would take it, and it cannot be created.
std::string AudioRendererNote(IPin* out) {
  AM_MEDIA_TYPE* mt = nullptr;
  ComPtr<IEnumMediaTypes> types;
  bool audio = false;
  if (SUCCEEDED(out->EnumMediaTypes(types.ReleaseAndGetAddressOf())) && types) {
    if (types->Next(1, &mt, nullptr) == S_OK && mt) {
      audio = IsEqualGUID(mt->majortype, MEDIATYPE_Audio);
      DeleteMediaType(mt);
    }
  }
  if (!audio) return std::string();
  ComPtr<IBaseFilter> dsound;
  HRESULT hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                dsound.ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr)) return std::string();
  return "; the platform's DirectSound Renderer cannot be created (" + HresultName(hr) +
         "): no audio device, or Wine's audio driver is off";
}

}  // namespace

void RenderPin(IGraphBuilder* graph, IPin* out, const std::string& fromLabel, Element& e) {
  const std::vector<ComPtr<IBaseFilter>> before = GraphFilters(graph);
  HRESULT hr = graph->Render(out);
  // The graph manager may leave what it tried in the graph; they go with the element either way.
  for (ComPtr<IBaseFilter>& f : GraphFilters(graph)) {
    if (!InList(before, f.Get())) e.added.push_back(std::move(f));
  }
  if (FAILED(hr)) {
    Fail("render: the platform has no renderer for " + fromLabel + "'s stream (" + OfferedTypes(out) +
         "): IGraphBuilder::Render gave " + HresultName(hr) + AudioRendererNote(out));
  }
  for (const ComPtr<IBaseFilter>& f : e.added) e.through += (e.through.empty() ? "" : ", ") + FilterName(f.Get());
}

}  // namespace mivograph
