#include "file_source.h"

#include <memory>

#include "errors.h"
#include "graph_walk.h"
#include "hresult_names.h"
#include "media_format.h"
#include "pin_lookup.h"
#include "pipeline_graph.h"
#include "render_pin.h"
#include "sink_filter.h"

namespace mivograph {

namespace {

// Takes every type its input pin takes, which is never a byte stream (input pins take pushed
// samples only): connected to the file's source, it makes the graph manager insert the parser it
// chooses, and leaves that parser's pins to us once it is taken away again.
class StreamTypesOnly : public mivo::SinkConsumer {
 public:
  HRESULT Consume(IMediaSample*, std::string*) override { return S_OK; }
};

bool IsByteStream(IPin* pin) {
  ComPtr<IUnknown> reader;
  if (SUCCEEDED(pin->QueryInterface(IID_IAsyncReader, reader.ReleaseAndGetVoidAddress())) && reader) return true;
  AM_MEDIA_TYPE* mt = FirstMediaType(pin);
  bool stream = mt && IsEqualGUID(mt->majortype, MEDIATYPE_Stream);
  if (mt) DeleteMediaType(mt);
  return stream;
}

// The major type of the first type the pin offers; GUID_NULL when it offers none.
GUID MajorType(IPin* pin) {
  AM_MEDIA_TYPE* mt = FirstMediaType(pin);
  GUID major = mt ? mt->majortype : GUID_NULL;
  if (mt) DeleteMediaType(mt);
  return major;
}

bool OffersAType(IPin* pin) {
  AM_MEDIA_TYPE* mt = FirstMediaType(pin);
  if (mt) DeleteMediaType(mt);
  return mt != nullptr;
}

// "0 Video I420 642x362 ..., 1 Audio float 44100 Hz ...": every stream by its first type.
std::string StreamList(const std::vector<ComPtr<IPin>>& pins) {
  std::string list;
  for (size_t i = 0; i < pins.size(); ++i) {
    AM_MEDIA_TYPE* mt = FirstMediaType(pins[i].Get());
    std::string type = mt ? DescribeMediaType(*mt) : "no type";
    if (mt) DeleteMediaType(mt);
    list += (i ? ", " : "") + std::to_string(i) + " " + type;
  }
  return list.empty() ? "none" : list;
}

ComPtr<IPin> SourcePin(const Element& e) { return mivo::FindPin(e.reader.Get(), PINDIR_OUTPUT, true); }

std::string Quoted(const Element& e) { return "'" + e.fileArgument + "'"; }

// The WAVE Parser or AVI Splitter on the source's pin, kept only when it describes every stream.
bool AddRiffParser(IGraphBuilder* graph, Element& e) {
  ComPtr<IBaseFilter> parser;
  if (FAILED(CoCreateInstance(e.riffParser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              parser.ReleaseAndGetVoidAddress())))
    return false;
  if (FAILED(graph->AddFilter(parser.Get(), Widen(e.riffParserName).c_str()))) return false;
  ComPtr<IPin> out = SourcePin(e);
  ComPtr<IPin> in = mivo::FindPin(parser.Get(), PINDIR_INPUT);
  bool kept = out && in && SUCCEEDED(graph->ConnectDirect(out.Get(), in.Get(), nullptr));
  in.Reset();
  {
    // Released before the parser goes: it frees its output pins when its input is disconnected.
    std::vector<ComPtr<IPin>> pins = OutputPins(parser.Get());
    kept = kept && !pins.empty();
    // A stream it cannot describe (compressed video it has no type for) is the platform's to parse.
    for (const ComPtr<IPin>& pin : pins) kept = kept && OffersAType(pin.Get());
  }
  if (!kept) {
    graph->RemoveFilter(parser.Get());  // disconnects the source's pin again
    return false;
  }
  e.output = parser;
  e.parserName = FilterName(parser.Get());
  e.usingRiffParser = true;
  return true;
}

// The parser the graph manager's intelligent connect chooses for the source's byte stream.
void AddPlatformParser(IGraphBuilder* graph, Element& e) {
  auto probe = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(L"filesrc probe", mivo::SinkKind::Probe, std::make_unique<StreamTypesOnly>()));
  HRESULT hr = graph->AddFilter(probe.Get(), L"filesrc probe");
  if (FAILED(hr)) Fail("filesrc: cannot add a filter to the graph: " + HresultName(hr));
  ComPtr<IPin> out = SourcePin(e);
  const std::vector<ComPtr<IBaseFilter>> before = GraphFilters(graph);
  hr = out ? graph->Connect(out.Get(), probe->InputPin()) : E_UNEXPECTED;
  ComPtr<IBaseFilter> parser = out ? PeerFilter(out.Get()) : nullptr;
  graph->RemoveFilter(probe.Get());
  // Only the parser stays: whatever else the graph manager put before the probe goes.
  for (const ComPtr<IBaseFilter>& f : NewFilters(before, GraphFilters(graph)))
    if (f.Get() != parser.Get()) graph->RemoveFilter(f.Get());
  if (FAILED(hr) || !parser) {
    if (parser) graph->RemoveFilter(parser.Get());
    Fail("filesrc: the platform cannot open " + Quoted(e) + ": no parser of the platform takes it (IGraphBuilder::Connect gave " +
         HresultName(hr) + ")");
  }
  e.output = parser;
  e.parserName = FilterName(parser.Get());
  e.usingRiffParser = false;
}

void RemoveSplitter(IGraphBuilder* graph, Element& e) {
  for (const ComPtr<IBaseFilter>& f : e.added) graph->RemoveFilter(f.Get());
  e.added.clear();
  if (e.output && e.output.Get() != e.reader.Get()) graph->RemoveFilter(e.output.Get());
  e.output = e.reader;
  e.parserName.clear();
  e.usingRiffParser = false;
}

// The stream pins to try, in order; fails when the chosen stream does not exist.
std::vector<size_t> Candidates(const Element& e, const std::vector<ComPtr<IPin>>& pins) {
  std::vector<size_t> order;
  switch (e.stream.kind) {
    case StreamChoice::Kind::FirstTaken:
      for (size_t i = 0; i < pins.size(); ++i) order.push_back(i);
      if (order.empty()) Fail("filesrc: " + Quoted(e) + " has no stream (" + e.parserName + " has no output pin)");
      return order;
    case StreamChoice::Kind::Index:
      if (static_cast<size_t>(e.stream.index) >= pins.size())
        Fail("filesrc: " + Quoted(e) + " has no stream " + std::to_string(e.stream.index) + ": it has " +
             std::to_string(pins.size()) + " (" + StreamList(pins) + ")");
      order.push_back(static_cast<size_t>(e.stream.index));
      return order;
    case StreamChoice::Kind::Video:
    case StreamChoice::Kind::Audio: {
      const bool video = e.stream.kind == StreamChoice::Kind::Video;
      for (size_t i = 0; i < pins.size(); ++i)
        if (IsEqualGUID(MajorType(pins[i].Get()), video ? MEDIATYPE_Video : MEDIATYPE_Audio)) {
          order.push_back(i);
          return order;
        }
      Fail("filesrc: " + Quoted(e) + " has no " + (video ? "video" : "audio") + " stream (its streams: " +
           StreamList(pins) + ")");
    }
  }
  return order;
}

// Connects the first candidate stream that goes; false with *failure set when none does.
bool ConnectStream(IGraphBuilder* graph, Element& e, Element& to, std::string* failure) {
  const std::vector<ComPtr<IPin>> pins = OutputPins(e.output.Get());
  e.streamCount = static_cast<int>(pins.size());
  const std::vector<size_t> order = Candidates(e, pins);
  ComPtr<IPin> in;
  if (to.kind != Element::Kind::Render) {
    in = mivo::FindPin(to.input.Get(), PINDIR_INPUT);
    if (!in) Fail("cannot connect " + e.label + " to " + to.label + ": " + to.label + " has no free input pin");
  }
  std::string tried;
  HRESULT first = S_OK;
  for (size_t i : order) {
    IPin* out = pins[i].Get();
    ComPtr<IPin> peer;
    if (out->ConnectedTo(peer.ReleaseAndGetAddressOf()) == S_OK) continue;
    std::vector<ComPtr<IBaseFilter>> added;
    HRESULT hr = to.kind == Element::Kind::Render ? TryRenderPin(graph, out, &added)
                                                  : ConnectThrough(graph, out, in.Get(), &added);
    if (SUCCEEDED(hr)) {
      e.streamIndex = static_cast<int>(i);
      AM_MEDIA_TYPE mt = {};
      if (SUCCEEDED(out->ConnectionMediaType(&mt))) {
        e.streamType = DescribeMediaType(mt);
        FreeMediaType(mt);
      }
      std::vector<ComPtr<IBaseFilter>> through;
      if (e.output.Get() != e.reader.Get()) through.push_back(e.output);
      if (to.kind == Element::Kind::Render) {
        to.added = std::move(added);  // the renderer and what leads to it are render's to name
        to.through = FilterNames(to.added);
      } else {
        for (const ComPtr<IBaseFilter>& f : ChainTo(out, to.input.Get())) through.push_back(f);
        // Kept with what earlier streams of the file brought, so all of it leaves the graph again.
        for (const ComPtr<IBaseFilter>& f : added) e.added.push_back(f);
      }
      e.through = FilterNames(through);
      return true;
    }
    if (tried.empty()) first = hr;
    tried += (tried.empty() ? "" : "; ") + std::string("stream ") + std::to_string(i) + ": " + HresultName(hr) +
             ", offers " + OfferedTypes(out);
  }
  if (tried.empty()) {
    // Each stream feeds one branch.
    *failure = "cannot connect " + e.label + " to " + to.label + ": " +
               (e.stream.kind == StreamChoice::Kind::FirstTaken
                    ? "every stream of " + Quoted(e) + " is connected already"
                    : DescribeStreamChoice(e.stream) + " of " + Quoted(e) + " is connected already");
  } else if (to.kind == Element::Kind::Render && order.size() == 1) {
    *failure = RenderFailure(pins[order[0]].Get(), e.label, first);
  } else if (to.kind == Element::Kind::Render) {
    *failure = "render: the platform has no renderer for any of " + e.label + "'s streams (" + tried + ")";
  } else {
    std::string takes = to.sink ? to.label + " takes " + to.sink->Takes()
                                : to.label + "'s input offers " + OfferedTypes(in.Get());
    if (order.size() == 1)
      *failure = "cannot connect " + e.label + " to " + to.label + ": " + HresultName(first) + "; " + e.label +
                 "'s stream " + std::to_string(order[0]) + " offers " + OfferedTypes(pins[order[0]].Get()) + "; " +
                 takes;
    else
      *failure = "cannot connect " + e.label + " to " + to.label + ": none of its " + std::to_string(order.size()) +
                 " streams connects (" + tried + "); " + takes;
  }
  return false;
}

}  // namespace

void OpenFileSource(IGraphBuilder* graph, Element& e, const std::wstring& name) {
  HRESULT hr = graph->AddSourceFilter(e.filePath.c_str(), name.c_str(), e.reader.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !e.reader)
    Fail("filesrc: the platform cannot open " + Quoted(e) + ": IGraphBuilder::AddSourceFilter gave " + HresultName(hr));
  e.input = e.output = e.reader;
  ComPtr<IPin> out = SourcePin(e);
  if (!out) Fail("filesrc: the platform's source for " + Quoted(e) + " has no output pin");
  // A source whose pins push streams of their own needs no parser.
  if (!IsByteStream(out.Get())) return;
  if (!IsEqualGUID(e.riffParser, GUID_NULL) && AddRiffParser(graph, e)) return;
  AddPlatformParser(graph, e);
}

void ConnectFileSource(IGraphBuilder* graph, Element& e, Element& to) {
  std::string failure;
  const bool anotherStreamConnected = e.streamIndex >= 0;
  if (ConnectStream(graph, e, to, &failure)) return;
  // Another stream of the file is connected through its parser already: that parser stays.
  if (!e.usingRiffParser || anotherStreamConnected) Fail(failure);
  // What the WAVE Parser or AVI Splitter gives, the next element does not take: the platform's
  // own parser may decode it into something it does.
  RemoveSplitter(graph, e);
  try {
    AddPlatformParser(graph, e);
  } catch (const Failure&) {
    Fail(failure);
  }
  std::string second;
  if (!ConnectStream(graph, e, to, &second)) Fail(failure);
}

std::string FileSourceLine(const Element& e) {
  std::string line = "stream " + std::to_string(e.streamIndex) + " of " + std::to_string(e.streamCount);
  if (!e.streamType.empty()) line += " (" + e.streamType + ")";
  line += e.through.empty() ? ", straight from the platform's source" : ", through " + e.through;
  return line;
}

}  // namespace mivograph
