/*
 * Looks things up in a graph through the platform's enumerators and pin connections and returns
 * them as lists or pointers that hold references. ConnectThrough learns what intelligent connect
 * inserted by comparing GraphFilters from before and after the call, with NewFilters. ChainTo
 * instead follows the connections themselves, stepping from filter to filter with OutputPins and
 * PeerFilter. A failed lookup gives null or an empty list, so callers cannot tell it from a graph
 * that has nothing there.
 */
#include "graph_walk.h"

#include "pipeline_graph.h"

namespace mivograph {

std::vector<ComPtr<IBaseFilter>> GraphFilters(IGraphBuilder* graph) {
  std::vector<ComPtr<IBaseFilter>> filters;
  ComPtr<IEnumFilters> e;
  if (FAILED(graph->EnumFilters(e.ReleaseAndGetAddressOf()))) return filters;
  ComPtr<IBaseFilter> f;
  while (e->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK) filters.push_back(std::move(f));
  return filters;
}

ComPtr<IEnumMediaTypes> MediaTypes(IPin* pin) {
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types))) return nullptr;
  return ComPtr<IEnumMediaTypes>::Adopt(types);
}

AM_MEDIA_TYPE* FirstMediaType(IPin* pin) {
  ComPtr<IEnumMediaTypes> types = MediaTypes(pin);
  AM_MEDIA_TYPE* mt = nullptr;
  if (!types || types->Next(1, &mt, nullptr) != S_OK) return nullptr;
  return mt;
}

std::vector<ComPtr<IBaseFilter>> NewFilters(const std::vector<ComPtr<IBaseFilter>>& before,
                                            const std::vector<ComPtr<IBaseFilter>>& after) {
  std::vector<ComPtr<IBaseFilter>> added;
  for (const ComPtr<IBaseFilter>& f : after) {
    bool known = false;
    // Filters are matched by IBaseFilter pointer, not by name; both lists come from the graph's
    // own enumerator.
    for (const ComPtr<IBaseFilter>& g : before) known = known || g.Get() == f.Get();
    if (!known) added.push_back(f);
  }
  return added;
}

ComPtr<IBaseFilter> PinOwner(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  // QueryPinInfo returns pFilter with a reference already added; Adopt takes that one over, so it
  // is released once.
  return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

ComPtr<IBaseFilter> PeerFilter(IPin* pin) {
  ComPtr<IPin> peer;
  if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK || !peer) return nullptr;
  return PinOwner(peer.Get());
}

std::vector<ComPtr<IPin>> OutputPins(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> out;
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return out;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT) out.push_back(pin);
  }
  return out;
}

std::vector<ComPtr<IBaseFilter>> ChainTo(IPin* out, IBaseFilter* end) {
  std::vector<ComPtr<IBaseFilter>> chain;
  ComPtr<IBaseFilter> f = PeerFilter(out);
  // A chain of decoders is short; the bound only guards against a graph that loops.
  for (int depth = 0; f && f.Get() != end && depth < 32; ++depth) {
    chain.push_back(f);
    ComPtr<IBaseFilter> next;
    // Only the first connected output is followed, so where a filter feeds two branches the second
    // does not appear in the chain.
    for (const ComPtr<IPin>& pin : OutputPins(f.Get())) {
      next = PeerFilter(pin.Get());
      if (next) break;
    }
    f = next;
  }
  return chain;
}

HRESULT ConnectThrough(IGraphBuilder* graph, IPin* out, IPin* in, std::vector<ComPtr<IBaseFilter>>* added) {
  const std::vector<ComPtr<IBaseFilter>> before = GraphFilters(graph);
  HRESULT hr = graph->Connect(out, in);
  // Taken even when Connect failed, because that list is what the clean-up below removes.
  std::vector<ComPtr<IBaseFilter>> inserted = NewFilters(before, GraphFilters(graph));
  if (FAILED(hr)) {
    for (const ComPtr<IBaseFilter>& f : inserted) graph->RemoveFilter(f.Get());
    inserted.clear();
  }
  *added = std::move(inserted);
  return hr;
}

std::string FilterNames(const std::vector<ComPtr<IBaseFilter>>& filters) {
  std::string names;
  for (const ComPtr<IBaseFilter>& f : filters) names += (names.empty() ? "" : ", ") + FilterName(f.Get());
  return names;
}

}  // namespace mivograph
