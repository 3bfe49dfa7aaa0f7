/*
 * Turns a parsed pipeline into a DirectShow filter graph, runs it and reports what flowed through
 * it. Create checks the elements and their links before it builds anything, then adds the filters
 * to the graph; Connect joins them link by link; Run, or Pause with WaitForEndOfStream, does the
 * streaming; PrintSummary reads the counters afterwards. These steps share m_elements and m_links,
 * and the links name elements by index, so the element list must keep its order once links exist.
 * Errors leave as exceptions from whichever step met them, and the destructor dismantles however
 * much of the graph was built by then.
 */
#include "pipeline_graph.h"

#include "property_frame.h"

#include <cstdio>

#include "errors.h"
#include "file_source.h"
#include "graph_walk.h"
#include "filter_statistics.h"
#include "hresult_names.h"
#include "media_format.h"
#include "pin_lookup.h"
#include "render_pin.h"

namespace mivograph {

namespace {

// Media times count units of 100 ns: 15000000 units are 1.5 s.
double Seconds(long long units) { return static_cast<double>(units) / 10000000.0; }

// A dash stands for a count nobody took, so it cannot be mistaken for a real zero.
std::string Count(long long n, bool known) { return known ? std::to_string(n) : std::string("-"); }

}  // namespace

// Describes the first four types and marks the rest with an ellipsis: six types give four
// descriptions and " | ...", exactly four give no ellipsis. A pin without an enumerator and one
// with an empty list both give "no type".
std::string OfferedTypes(IPin* pin) {
  ComPtr<IEnumMediaTypes> types = MediaTypes(pin);
  std::string text;
  if (types) {
    AM_MEDIA_TYPE* mt = nullptr;
    int n = 0;
    // The loop runs to the end of the list even after the fourth type, because n must pass 4 for
    // the ellipsis. Each type handed out belongs to the caller, so it is deleted whether or not it
    // was described.
    while (types->Next(1, &mt, nullptr) == S_OK && mt) {
      if (n++ < 4) text += (text.empty() ? "" : " | ") + DescribeMediaType(*mt);
      DeleteMediaType(mt);
      mt = nullptr;
    }
    if (n > 4) text += " | ...";
  }
  return text.empty() ? "no type" : text;
}

std::string FilterName(IBaseFilter* filter) {
  FILTER_INFO info = {};
  if (FAILED(filter->QueryFilterInfo(&info))) return "?";
  // QueryFilterInfo returns the graph with a reference added; adopting the pointer releases it on
  // return. Without that, each call would leak a reference to the graph.
  auto graph = ComPtr<IFilterGraph>::Adopt(info.pGraph);
  return Narrow(info.achName);
}

PipelineGraph::~PipelineGraph() { TearDown(); }

// Works on a partly built graph too, since Create or Connect may have thrown at any point: every
// interface is tested before use. Streaming stops first, so no filter is removed while samples
// move, and the elements' own references go last, after the graph has let go of the filters.
void PipelineGraph::TearDown() {
  if (m_control) m_control->Stop();
  if (m_graph) {
    // Filters go in reverse order: the platform's parsers free their pins when disconnected.
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
      Element& e = **it;
      for (const ComPtr<IBaseFilter>& f : e.added) m_graph->RemoveFilter(f.Get());
      // One filter can serve as both ends of an element; the comparison keeps it from being
      // removed twice.
      if (e.output && e.output.Get() != e.input.Get()) m_graph->RemoveFilter(e.output.Get());
      if (e.input) m_graph->RemoveFilter(e.input.Get());
    }
  }
  m_events.Reset();
  m_control.Reset();
  m_graph.Reset();
  m_elements.clear();
}

void PipelineGraph::Create(const PipelineSpec& spec, bool requireSourceAndSink) {
  // Every element's settings are read and checked before any element is built.
  for (size_t i = 0; i < spec.elements.size(); ++i) {
    auto e = std::make_unique<Element>();
    CheckElement(spec.elements[i], e.get());
    m_elements.push_back(std::move(e));
  }
  for (size_t b = 0; b < spec.branches.size(); ++b) {
    const std::vector<BranchItem>& items = spec.branches[b];
    // Only a branch with two or more items gets a number, because a single item yields no link.
    // The numbers therefore run from 1 without gaps, as PrintSummary's loop over the branches
    // expects.
    if (items.size() > 1) ++m_branchCount;
    // Each neighbouring pair becomes one link, so A ! B ! C gives A to B and B to C. The k + 1 <
    // size form also holds for an empty branch, where size - 1 would wrap around.
    for (size_t k = 0; k + 1 < items.size(); ++k) {
      Link link;
      link.branch = m_branchCount;
      link.from = items[k].element;
      link.to = items[k + 1].element;
      link.fromReference = items[k].reference;
      link.fromPin = items[k].pin;
      link.fromText = items[k].text;
      link.toText = items[k + 1].text;
      link.toReference = items[k + 1].reference;
      m_links.push_back(link);
    }
  }
  if (requireSourceAndSink && m_elements.size() < 2)
    FailUsage("pipeline: needs a source and a sink, at least two elements");
  // Needs both the elements and the links complete, and comes before BuildElement so that a badly
  // shaped pipeline fails with a usage message before any filter is created.
  CheckShape(requireSourceAndSink);
  for (const auto& e : m_elements) BuildElement(e.get());

  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_graph.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) Fail("cannot create the filter graph manager: " + HresultName(hr));
  m_graph.As(IID_IMediaControl, &m_control);
  m_graph.As(IID_IMediaEvent, &m_events);
  ComPtr<IMediaFilter> mediaFilter;
  // No clock: samples flow as fast as the filters take them.
  if (SUCCEEDED(m_graph.As(IID_IMediaFilter, &mediaFilter))) mediaFilter->SetSyncSource(nullptr);
  for (size_t i = 0; i < m_elements.size(); ++i) {
    Element& e = *m_elements[i];
    // The position in front keeps names apart when two elements carry the same label: as second
    // and third elements they start with "2 " and "3 ".
    std::wstring name = std::to_wstring(i + 1) + L" " + Widen(e.label);
    // OpenFileSource receives the graph and the name itself, so the AddFilter step below is
    // skipped for this kind.
    if (e.kind == Element::Kind::FileSource) {
      OpenFileSource(m_graph.Get(), e, name);
      continue;
    }
    if (!e.input) continue;  // render: the graph manager adds what it finds
    hr = m_graph->AddFilter(e.input.Get(), name.c_str());
    if (FAILED(hr)) Fail(e.label + ": cannot add it to the graph: " + HresultName(hr));
  }
}

namespace {

const int kAny = 1 << 30;  // pins enough for any number of branches; the connection tells

// The limit CheckShape holds each element's incoming links to. A filter without a description has
// pins unknown at this stage, so it gets kAny and a shortage shows up only when ConnectPair finds
// no free pin.
int InputsAllowed(const Element& e) {
  if (e.IsSource()) return 0;
  if (e.kind == Element::Kind::Filter) return e.description ? 1 : kAny;
  return e.host && e.host->oneInputPerStream ? kAny : 1;
}

// The counterpart for outgoing links: a file source may feed several branches, one stream each,
// while the host's other sources and the described filters feed one.
int OutputsAllowed(const Element& e) {
  if (e.IsSink()) return 0;
  if (e.kind == Element::Kind::FileSource) return kAny;
  if (e.kind == Element::Kind::Filter) return e.description ? 1 : kAny;
  return 1;
}

}  // namespace

// The pipeline's shape, before anything is built: every element fed and feeding as its pins
// allow, every branch starting at a source and ending at a sink.
void PipelineGraph::CheckShape(bool requireSourceAndSink) {
  const size_t n = m_elements.size();
  // Totals over all links, used to find the elements where the pipeline starts (nothing in) and
  // ends (nothing out). The second pair of counters below grows link by link instead, so that an
  // error can quote the very link that goes over the limit.
  std::vector<int> in(n, 0), out(n, 0);
  for (const Link& l : m_links) {
    ++out[static_cast<size_t>(l.from)];
    ++in[static_cast<size_t>(l.to)];
  }
  if (requireSourceAndSink) {
    for (size_t i = 0; i < n; ++i)
      if (in[i] == 0 && !m_elements[i]->IsSource())
        FailUsage("pipeline: '" + m_elements[i]->label +
                  "' cannot start a pipeline: start with a source (wavsrc, tonesrc, rawvideosrc, testvideosrc, "
                  "filesrc)" +
                  (m_elements[i]->IsSink() ? " or end a branch with its name ('... ! NAME.')" : ""));
    for (size_t i = 0; i < n; ++i)
      if (out[i] == 0 && !m_elements[i]->CanEnd())
        FailUsage(
            "pipeline: '" + m_elements[i]->label +
            "' cannot end a pipeline: end with a sink (wavsink, rawsink, y4msink, avisink, nullsink, render) or a "
            "filter by braced CLSID" +
            (m_elements[i]->IsSource() ? " (or start a branch with its name: NAME. ! ...)" : ""));
  }
  std::vector<int> fed(n, 0), feeding(n, 0);
  for (const Link& l : m_links) {
    const Element& from = *m_elements[static_cast<size_t>(l.from)];
    const Element& to = *m_elements[static_cast<size_t>(l.to)];
    // These two tests come before the pin limits: a source allows 0 inputs and a sink 0 outputs,
    // so the limits would also refuse the link, but with a message about one pin already in use.
    if (to.IsSource()) {
      if (l.toReference)
        FailUsage("pipeline: '" + l.toText + "' ends a branch, but the source '" + to.label + "' has no input pin");
      FailUsage("pipeline: the source '" + to.label + "' can only be the first element");
    }
    if (from.IsSink()) {
      if (l.fromReference)
        FailUsage("pipeline: '" + l.fromText + "' starts a branch, but the sink '" + from.label +
                  "' has no output pin");
      FailUsage("pipeline: the sink '" + from.label + "' can only be the last element");
    }
    // An empty pin name, as in "f.", means the next free pin and suits any element. A named one is
    // parsed here just to validate it, which is why ConnectLink can ignore the result when it
    // parses the same text again. In the message, "f.video" is cut after its dot to "f.".
    if (l.fromReference && !l.fromPin.empty()) {
      StreamChoice choice;
      if (from.kind != Element::Kind::FileSource)
        FailUsage("pipeline: '" + l.fromText + "': only filesrc's streams have names; '" +
                  l.fromText.substr(0, l.fromText.find('.') + 1) + "' is " + from.label + "'s next free output pin");
      if (!ParseStreamChoice(l.fromPin, &choice))
        FailUsage("pipeline: '" + l.fromText + "': filesrc's streams are video, audio or a stream number from 0");
    }
    // Counts this link before comparing: with a limit of 1 the first link makes 1 and passes, the
    // second makes 2 and fails.
    if (++feeding[static_cast<size_t>(l.from)] > OutputsAllowed(from))
      FailUsage("pipeline: '" + l.fromText + "': " + from.label +
                " has one output pin, and it feeds an element already (one branch leaves it)");
    if (++fed[static_cast<size_t>(l.to)] > InputsAllowed(to))
      FailUsage("pipeline: '" + l.toText + "': " + to.label +
                " has one input pin, and an element feeds it already (one branch goes into it)");
  }
  // One branch ending in anything but a host sink is enough to clear the flag. Run then also waits
  // for the graph's completion event, and WaitForEndOfStream returns at once.
  for (size_t i = 0; i < n; ++i)
    if (out[i] == 0 && m_elements[i]->kind != Element::Kind::HostSink) m_hostEnds = false;
}

// The order matters wherever the next free pin is taken: the first link written gets the first
// free one.
void PipelineGraph::Connect() {
  for (Link& l : m_links) ConnectLink(l);
}

namespace {

std::string PinName(IPin* pin) {
  PIN_INFO info = {};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return std::string();
  // QueryPinInfo adds a reference to the owning filter, which has to be given back here.
  if (info.pFilter) info.pFilter->Release();
  return Narrow(info.achName);
}

}  // namespace

void PipelineGraph::ConnectLink(Link& l) {
  Element& from = *m_elements[static_cast<size_t>(l.from)];
  Element& to = *m_elements[static_cast<size_t>(l.to)];
  // The pin it goes into: the one ConnectPair takes, the next free one.
  if (to.input && to.host && to.host->oneInputPerStream) {
    // Looked up before connecting, since afterwards this pin is no longer free and the same search
    // would find another.
    ComPtr<IPin> in = mivo::FindPin(to.input.Get(), PINDIR_INPUT);
    l.toPinName = PinName(in.Get());
  }
  if (from.kind == Element::Kind::FileSource) {
    // A reference picks the stream by its pin (f.video, f.1, f. for the next free one); the
    // element itself by its stream= setting.
    StreamChoice choice;
    if (!l.fromReference)
      choice = from.hostSettings->Stream("stream");
    else if (!l.fromPin.empty())
      ParseStreamChoice(l.fromPin, &choice);
    // ConnectPair is not given the link, so the choice travels in the element. A file source in
    // several links has it overwritten each time, so the line and the stream index are copied into
    // the link right after connecting.
    from.stream = choice;
    ConnectPair(from, to);
    l.fileLine = FileSourceLine(from);
    l.fromPinName = "stream " + std::to_string(from.streamIndex);
    return;
  }
  ConnectPair(from, to);
}

void PipelineGraph::ConnectPair(Element& from, Element& to) {
  if (from.kind == Element::Kind::FileSource) {
    ConnectFileSource(m_graph.Get(), from, to);
    return;
  }
  ComPtr<IPin> out = mivo::FindPin(from.output.Get(), PINDIR_OUTPUT);
  if (!out) Fail("cannot connect " + from.label + " to " + to.label + ": " + from.label + " has no free output pin");
  if (to.kind == Element::Kind::Render) {
    RenderPin(m_graph.Get(), out.Get(), from.label, to);
    return;
  }
  ComPtr<IPin> in = mivo::FindPin(to.input.Get(), PINDIR_INPUT);
  if (!in) Fail("cannot connect " + from.label + " to " + to.label + ": " + to.label + " has no free input pin");
  // Connects the two pins directly, so the graph manager puts no converter between them; a
  // mismatch fails here and is explained with both sides' types.
  HRESULT hr = m_graph->ConnectDirect(out.Get(), in.Get(), nullptr);
  if (FAILED(hr)) {
    std::string offered = OfferedTypes(out.Get());
    std::string takes = to.sink ? to.sink->Takes() : "its input offers " + OfferedTypes(in.Get());
    Fail("cannot connect " + from.label + " to " + to.label + ": " + HresultName(hr) + "; " + from.label + " offers " +
         offered + "; " + to.label + " takes " + takes);
  }
}

// Returns an empty string while no host element reports an error, which is what callers test for.
// Run polls it on every pass.
std::string PipelineGraph::StreamingFailure() const {
  // A sink's failure first: it is the cause (a full disk), a source's "downstream refused" its echo.
  for (const auto& e : m_elements) {
    std::string error = e->sink ? e->sink->StreamingError() : std::string();
    if (!error.empty()) return e->label + ": " + error;
  }
  for (const auto& e : m_elements) {
    std::string error = e->source ? e->source->StreamingError() : std::string();
    if (!error.empty()) return e->label + ": " + error;
  }
  return std::string();
}

// Matches the label or the filter's short name, ignoring case. With several matches the first in
// pipeline order wins; elements without a description never match.
Element* PipelineGraph::FindLibraryFilter(const std::string& name) {
  for (const auto& e : m_elements) {
    if (!e->description) continue;
    if (_stricmp(e->label.c_str(), name.c_str()) == 0 || _stricmp(e->description->shortName, name.c_str()) == 0)
      return e.get();
  }
  return nullptr;
}

// Called once the graph is paused or running, for the settings Create's checks put aside for that
// state. An element with such settings must have a description and an input, as both are used
// unchecked.
void PipelineGraph::ApplySettingsWhileRunning() {
  for (const auto& e : m_elements) {
    for (const CheckedFilterSetting& s : e->settingsWhileRunning)
      ApplyFilterSetting(*e->description, e->input.Get(), s);
  }
}

void PipelineGraph::Pause() {
  HRESULT hr = m_control->Pause();
  if (FAILED(hr)) Fail("cannot pause the graph: " + HresultName(hr));
  OAFilterState state = State_Stopped;
  // Pause may return before the filters have finished the change of state, so this waits up to
  // 5000 ms for it before the settings are applied. Running out of time is not treated as a
  // failure.
  m_control->GetState(5000, &state);
  ApplySettingsWhileRunning();
}

bool PipelineGraph::WaitForEndOfStream(DWORD timeoutMs) {
  if (!m_hostEnds) return false;
  // All sinks share one time budget. With 5000 ms, a first sink that takes 3000 leaves 2000 for
  // the second; once the budget is spent the remaining sinks are only polled, with a wait of 0.
  const DWORD begin = GetTickCount();
  bool all = true;
  for (const auto& e : m_elements) {
    if (!e->sink) continue;
    // The done event (manual-reset) is set at the end of stream, after the flag, or at a failure,
    // which ends the wait without one; the bound keeps a stalled graph from holding us.
    DWORD spent = GetTickCount() - begin;
    WaitForSingleObject(e->sink->DoneEvent(), spent < timeoutMs ? timeoutMs - spent : 0);
    // The flag decides, not the wait's result: the event is also set on a failure, and that must
    // not count as end of stream.
    all = all && e->sink->stats.endOfStream;
  }
  return all;
}

// GetStatistics waits on no lock of the filter, so this never holds up streaming, a stop or the run's end.
void PipelineGraph::PrintStatisticsLines(double elapsedSeconds) const {
  for (const auto& e : m_elements) {
    MIVO_STATISTICS s;
    if (!e->description || !ReadStatistics(e->input.Get(), &s)) continue;
    fprintf(stdout, "stats %.1f s %s: %s\n", elapsedSeconds, e->label.c_str(), StatisticsLine(s).c_str());
  }
  fflush(stdout);
}

// Replaces the null clock that Create set. Run calls it before starting the graph, because the
// clock has to be in place when streaming begins.
void PipelineGraph::UseGraphClock() {
  ComPtr<IFilterGraph> graph;
  HRESULT hr = m_graph.As(IID_IFilterGraph, &graph);
  if (SUCCEEDED(hr)) hr = graph->SetDefaultSyncSource();
  if (FAILED(hr)) Fail("cannot give the graph its reference clock: " + HresultName(hr));
}

bool PipelineGraph::Run(const RunOptions& options) {
  Element* propsTarget = nullptr;
  // Resolved before anything starts, so a wrong name is reported without running the graph.
  if (!options.propsElement.empty()) {
    propsTarget = FindLibraryFilter(options.propsElement);
    if (!propsTarget) FailUsage("--props: no library filter '" + options.propsElement + "' in the pipeline");
  }
  std::vector<mivo::CSinkFilter*> sinks;
  for (const auto& e : m_elements)
    if (e->sink) sinks.push_back(e->sink.Get());
  // One live source is enough to bring in the clock, even when the options did not ask for it.
  bool live = false;
  for (const auto& e : m_elements) live = live || (e->source && e->source->Live());
  if (options.clock || live) UseGraphClock();
  bool interrupted = false;
  const DWORD begin = GetTickCount();
  HRESULT hr = m_control->Run();
  if (FAILED(hr)) {
    // The HRESULT alone rarely names the culprit, so an error recorded by a host element is added
    // to the message.
    std::string why = StreamingFailure();
    Fail("cannot run the graph: " + HresultName(hr) + (why.empty() ? "" : "; " + why));
  }
  HANDLE eventHandle = nullptr;
  if (m_events) {
    OAEVENT h = 0;
    // The handle belongs to the graph and must not be closed here.
    if (SUCCEEDED(m_events->GetEventHandle(&h))) eventHandle = reinterpret_cast<HANDLE>(h);
  }
  ApplySettingsWhileRunning();
  std::unique_ptr<PropertyFrameThread> frame;
  if (propsTarget) {
    frame.reset(new PropertyFrameThread(propsTarget->input.Get(), propsTarget->description->displayName));
  }
  // A platform end (render, a filter by CLSID) says it is done through the graph's
  // completion event, which the graph manager sends once every renderer has finished.
  const bool hostEnd = m_hostEnds;
  bool graphComplete = false;
  bool toldToClose = false;
  // Progress at the last sink, or at the host's source when the platform's filters end the pipeline.
  const ElementStats* progress = sinks.empty() ? m_elements.front()->Stats() : &sinks.back()->stats;
  // Counts what a sink received, or what the source sent when there is no sink. The first element
  // may keep no counters; progress is then null and the count stays 0.
  auto progressSamples = [&]() {
    return !progress ? 0 : sinks.empty() ? progress->samplesOut.load() : progress->samplesIn.load();
  };
  DWORD lastTick = begin;
  long long lastSamples = 0;
  for (;;) {
    // With no host sinks this stays true through the loop, and the completion event alone decides.
    // In a mixed pipeline both are required: every sink's flag and the event.
    bool done = true;
    for (mivo::CSinkFilter* s : sinks) done = done && s->stats.endOfStream;
    done = done && (hostEnd || graphComplete);
    // Checked after done is worked out but before it is acted on, so an error recorded along with
    // the end of the stream still fails the run.
    std::string failure = StreamingFailure();
    if (!failure.empty()) Fail(failure);
    if (frame && !frame->Running() && !frame->Error().empty()) Fail(frame->Error());
    // An open property frame holds the run open after the stream has ended. The stop event and the
    // timeout below still apply meanwhile, and the hint is printed once.
    if (done && frame && frame->Running()) {
      if (!toldToClose && !options.quiet) {
        fprintf(stderr, "mivograph: end of stream; close the property frame to finish\n");
        fflush(stderr);
      }
      toldToClose = true;
      done = false;
    }
    if (done) break;
    if (options.stopEvent && WaitForSingleObject(options.stopEvent, 0) == WAIT_OBJECT_0) {
      interrupted = true;
      break;
    }
    // Graph events: a filter that aborts the stream says so here.
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // Empties the queue without waiting. The parameters are freed at once, yet p1 can still be
    // read below: for these error codes it is an HRESULT held by value, not a pointer. A
    // completion seen here takes effect at the top of the next pass.
    while (m_events && m_events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      m_events->FreeEventParams(code, p1, p2);
      if (code == EC_COMPLETE) graphComplete = true;
      if (code == EC_ERRORABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_ERROR_STILLPLAYING) {
        failure = StreamingFailure();
        if (failure.empty()) failure = "the graph stopped streaming: " + HresultName(static_cast<HRESULT>(p1));
        Fail(failure);
      }
    }
    // Unsigned subtraction keeps the differences right even when the tick count wraps to 0 during
    // the run.
    DWORD now = GetTickCount();
    double elapsed = (now - begin) / 1000.0;
    if (options.timeoutSeconds > 0 && elapsed >= options.timeoutSeconds) {
      // A negative stop time means no sample has been timed yet and is printed as 0.
      long long reached = progress ? progress->lastStop.load() : -1;
      char buf[160];
      snprintf(buf, sizeof buf, "timed out after %.3g s without end of stream (media time reached %.3f s)",
               options.timeoutSeconds, reached < 0 ? 0.0 : Seconds(reached));
      throw Failure{kExitTimeout, buf};
    }
    if (now - lastTick >= 1000) {
      if (options.stats) PrintStatisticsLines(elapsed);
      // The rate divides by the time that really passed, not by a nominal second: 44100 new
      // samples over 1050 ms print as 42000 samples/s.
      long long samples = progressSamples();
      if (!options.quiet) {
        long long reached = progress ? progress->lastStop.load() : -1;
        fprintf(stderr, "mivograph: %.1f s: media time %.3f s, %.0f samples/s\n", elapsed,
                reached < 0 ? 0.0 : Seconds(reached), (samples - lastSamples) * 1000.0 / (now - lastTick));
        fflush(stderr);
      }
      lastSamples = samples;
      lastTick = now;
    }
    // Sleeps until the next progress line is due: 950 ms after the last one, 50 ms remain.
    DWORD wait = 1000 - (now - lastTick) % 1000;
    if (options.timeoutSeconds > 0) {
      double left = options.timeoutSeconds - elapsed;
      // Rounded up so that the wake-up does not fall just short of the deadline: a timeout of
      // 2.0625 s seen at 2 s leaves 62.5 ms and gives 63.
      DWORD leftMs = left > 0 ? static_cast<DWORD>(left * 1000.0) + 1 : 1;
      if (leftMs < wait) wait = leftMs;
    }
    if (wait > 100) wait = 100;  // also polls the sinks' end of stream
    // Only the last sink's event is waited on; the 100 ms cap covers the others. Null handles are
    // dropped because the wait function rejects them, and its result is not needed, as the next
    // pass checks every condition anew.
    HANDLE handles[3] = {sinks.empty() ? nullptr : sinks.back()->DoneEvent(), eventHandle, options.stopEvent};
    DWORD count = 0;
    HANDLE waitOn[3];
    for (HANDLE h : handles)
      if (h) waitOn[count++] = h;
    if (count)
      WaitForMultipleObjects(count, waitOn, FALSE, wait);
    else
      Sleep(wait);
  }
  // Taken before Stop, so the time the filters need to shut down is not counted.
  m_wallSeconds = (GetTickCount() - begin) / 1000.0;
  hr = m_control->Stop();
  if (FAILED(hr)) Fail("cannot stop the graph: " + HresultName(hr));
  return interrupted;
}

void PipelineGraph::PrintSummary(FILE* out) const {
  fprintf(out, "%-16s %12s %12s %14s\n", "element", "samples in", "samples out", "bytes out");
  long long mediaTime = -1;
  for (size_t i = 0; i < m_elements.size(); ++i) {
    Element& e = *m_elements[i];
    const ElementStats* own = e.Stats();
    // Its neighbours in its branch: what feeds it and what it feeds first.
    const ElementStats* prev = nullptr;
    const ElementStats* next = nullptr;
    // Separate flags, because a neighbour may exist and still have no counters. Testing the
    // pointers instead would let a later link replace the first one.
    bool hasPrev = false, hasNext = false;
    for (const Link& l : m_links) {
      if (l.to == static_cast<int>(i) && !hasPrev)
        prev = m_elements[static_cast<size_t>(l.from)]->Stats(), hasPrev = true;
      if (l.from == static_cast<int>(i) && !hasNext)
        next = m_elements[static_cast<size_t>(l.to)]->Stats(), hasNext = true;
    }
    std::string in, outSamples, outBytes;
    if (e.source) {
      in = "-";
      outSamples = std::to_string(own->samplesOut.load());
      outBytes = std::to_string(own->bytesOut.load());
    } else if (e.sink) {
      in = std::to_string(own->samplesIn.load());
      outSamples = outBytes = "-";
      // The summary shows the furthest media time any sink reached, not the last sink's.
      if (own->lastStop.load() > mediaTime) mediaTime = own->lastStop.load();
    } else if (MIVO_STATISTICS s; e.description && ReadStatistics(e.input.Get(), &s)) {
      in = std::to_string(s.stream.samplesIn);
      outSamples = std::to_string(s.stream.samplesOut);
      outBytes = std::to_string(s.stream.bytesOut);
    } else {
      // Others' filters are counted at the host's pins beside them.
      in = e.IsSource() ? "-" : Count(prev ? prev->samplesOut.load() : 0, prev != nullptr);
      // For such a filter between two host elements, "in" is what the one before it sent and "out"
      // what the one after it received.
      outSamples = Count(next ? next->samplesIn.load() : 0, next != nullptr);
      outBytes = Count(next ? next->bytesIn.load() : 0, next != nullptr);
    }
    fprintf(out, "%-16s %12s %12s %14s\n", e.label.c_str(), in.c_str(), outSamples.c_str(), outBytes.c_str());
  }
  if (m_hostEnds)
    fprintf(out, "wall time %.3f s, media time %.3f s\n", m_wallSeconds, mediaTime < 0 ? 0.0 : Seconds(mediaTime));
  else
    fprintf(out, "wall time %.3f s\n", m_wallSeconds);  // the platform's end counts nothing for us
  // Each branch, by the elements it passes and the pins where branches meet.
  if (m_branchCount > 1) {
    for (int b = 1; b <= m_branchCount; ++b) {
      std::string line;
      for (const Link& l : m_links) {
        if (l.branch != b) continue;
        // The first link opens the line with its source, and each link adds only its destination,
        // so this relies on m_links keeping a branch's links in order. For a filesrc start that
        // reads like "filesrc (stream 0) ! wavsink".
        if (line.empty()) {
          line = m_elements[static_cast<size_t>(l.from)]->label;
          if (!l.fromPinName.empty()) line += " (" + l.fromPinName + ")";
        }
        line += " ! " + m_elements[static_cast<size_t>(l.to)]->label;
        if (!l.toPinName.empty()) line += " (" + l.toPinName + ")";
      }
      fprintf(out, "branch %d: %s\n", b, line.c_str());
    }
  }
  for (const Link& l : m_links)
    if (!l.fileLine.empty())
      fprintf(out, "%s: %s\n", m_elements[static_cast<size_t>(l.from)]->label.c_str(), l.fileLine.c_str());
  for (const auto& e : m_elements) {
    if (e->kind == Element::Kind::Render) fprintf(out, "render: through %s\n", e->through.c_str());
    std::string line = e->sink ? e->sink->Summary() : std::string();
    if (!line.empty()) fprintf(out, "%s: %s\n", e->label.c_str(), line.c_str());
  }
  // The library filters' settings at the end, as a page or a setting left them.
  for (const auto& e : m_elements) {
    if (e->description)
      fprintf(out, "%s: %s\n", e->label.c_str(), SettingsLine(*e->description, e->input.Get()).c_str());
  }
  // Their counters, kept after the stop until the next start.
  for (const auto& e : m_elements) {
    MIVO_STATISTICS s;
    if (!e->description || !ReadStatistics(e->input.Get(), &s)) continue;
    fprintf(out, "%s statistics\n", e->label.c_str());
    PrintStatisticsBlock(out, "  ", s);
  }
}

}  // namespace mivograph
