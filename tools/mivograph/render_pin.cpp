#include "render_pin.h"

#include <vector>

#include "errors.h"
#include "hresult_names.h"
#include "media_format.h"
#include "pipeline_graph.h"

namespace mivograph {

namespace {

std::string FilterName(IBaseFilter* filter) {
  FILTER_INFO info = {};
  if (FAILED(filter->QueryFilterInfo(&info))) return "?";
  if (info.pGraph) info.pGraph->Release();
  return Narrow(info.achName);
}

bool InList(const std::vector<IBaseFilter*>& list, IBaseFilter* f) {
  for (IBaseFilter* g : list)
    if (g == f) return true;
  return false;
}

std::vector<IBaseFilter*> GraphFilters(IGraphBuilder* graph) {
  std::vector<IBaseFilter*> filters;
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e))) return filters;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) filters.push_back(f);
  e->Release();
  return filters;
}

void ReleaseAll(std::vector<IBaseFilter*>& filters) {
  for (IBaseFilter* f : filters) f->Release();
  filters.clear();
}

// Why an audio stream finds no renderer on a machine without a sound device: the platform's
// DirectSound renderer is the one that would take it, and it cannot be created.
std::string AudioRendererNote(IPin* out) {
  AM_MEDIA_TYPE* mt = nullptr;
  IEnumMediaTypes* types = nullptr;
  bool audio = false;
  if (SUCCEEDED(out->EnumMediaTypes(&types)) && types) {
    if (types->Next(1, &mt, nullptr) == S_OK && mt) {
      audio = IsEqualGUID(mt->majortype, MEDIATYPE_Audio);
      DeleteMediaType(mt);
    }
    types->Release();
  }
  if (!audio) return std::string();
  IBaseFilter* dsound = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&dsound));
  if (dsound) dsound->Release();
  if (SUCCEEDED(hr)) return std::string();
  return "; the platform's DirectSound Renderer cannot be created (" + HresultName(hr) +
         "): no audio device, or Wine's audio driver is off";
}

}  // namespace

void RenderPin(IGraphBuilder* graph, IPin* out, const std::string& fromLabel, Element& e) {
  std::vector<IBaseFilter*> before = GraphFilters(graph);
  HRESULT hr = graph->Render(out);
  std::vector<IBaseFilter*> after = GraphFilters(graph);
  // The graph manager may leave what it tried in the graph; they go with the element either way.
  for (IBaseFilter* f : after) {
    if (InList(before, f)) continue;
    f->AddRef();
    e.added.push_back(f);
  }
  ReleaseAll(before);
  ReleaseAll(after);
  if (FAILED(hr)) {
    Fail("render: the platform has no renderer for " + fromLabel + "'s stream (" + OfferedTypes(out) +
         "): IGraphBuilder::Render gave " + HresultName(hr) + AudioRendererNote(out));
  }
  for (IBaseFilter* f : e.added) e.through += (e.through.empty() ? "" : ", ") + FilterName(f);
}

}  // namespace mivograph
