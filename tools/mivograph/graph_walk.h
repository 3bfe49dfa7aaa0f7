// Small questions to a platform graph: its filters, which of them a call added, a pin's owner,
// a filter's output pins, and the chain of filters a stream passes through.
#pragma once
#include "streams.h"

#include <string>
#include <vector>

namespace mivograph {

std::vector<ComPtr<IBaseFilter>> GraphFilters(IGraphBuilder* graph);
// The pin's enumerator of the types it offers, or null. The out-pointer of a failed
// EnumMediaTypes is never used: the platform's AVI Splitter fails it, for a stream it has no type
// for, without setting it.
ComPtr<IEnumMediaTypes> MediaTypes(IPin* pin);
// The first type the pin offers (the caller frees it with DeleteMediaType), or null.
AM_MEDIA_TYPE* FirstMediaType(IPin* pin);
// The filters of `after` that are not in `before`.
std::vector<ComPtr<IBaseFilter>> NewFilters(const std::vector<ComPtr<IBaseFilter>>& before,
                                            const std::vector<ComPtr<IBaseFilter>>& after);
ComPtr<IBaseFilter> PinOwner(IPin* pin);
// The filter at the other end of a connected pin; null when the pin is free.
ComPtr<IBaseFilter> PeerFilter(IPin* pin);
// Every output pin of the filter, in its own order, connected or not.
std::vector<ComPtr<IPin>> OutputPins(IBaseFilter* filter);
// The filters from `out`'s peer downstream, along connected output pins, up to (without) `end`.
std::vector<ComPtr<IBaseFilter>> ChainTo(IPin* out, IBaseFilter* end);
// IGraphBuilder::Connect, intelligent connect: on success *added holds what the graph manager
// inserted; on failure whatever it left behind is removed again.
HRESULT ConnectThrough(IGraphBuilder* graph, IPin* out, IPin* in, std::vector<ComPtr<IBaseFilter>>* added);
// The filters' names as the graph has them, joined with ", ".
std::string FilterNames(const std::vector<ComPtr<IBaseFilter>>& filters);

}  // namespace mivograph
