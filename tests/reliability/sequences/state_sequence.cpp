/*
 * Drives one filter through a reproducible random sequence of graph operations, then checks that
 * it still streams and that everything is released. RunStateSequence creates a SequenceRun, which
 * goes through Build, Steps, CleanRun and TearDown. The calling thread picks the steps and makes
 * the state, flush and connection calls, while one job thread streams from the source and another
 * changes settings. Before connections change in a stopped graph, the source thread must be idle
 * and an open flush ended. The first failure's text is the one reported.
 */
#include "state_sequence.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "bounded_calls.h"
#include "counting_grabber.h"
#include "graph_events.h"
#include "mivo_module.h"
#include "test_sink.h"
#include "test_source.h"

namespace mivo_test {

namespace {

// The seed of one sequence: a run's seed, the filter and the sequence's index, mixed, so each
// sequence can be rerun alone from the three.
uint64_t SequenceSeed(uint64_t runSeed, uint32_t filterTag, int index) {
  // The tag fills the upper 32 bits and the index the lower ones, so tag 3 with index 5 gives
  // 0x0000000300000005 before the run's seed is mixed in. Changing this mix, or the discarded
  // first draw, changes what every recorded seed replays.
  SequenceRng mix(runSeed ^ (static_cast<uint64_t>(filterTag) << 32) ^ static_cast<uint64_t>(index));
  mix.Next();
  return mix.Next();
}

// A wait for another thread of the sequence: longer than the watchdog's bound, so the watchdog
// names the stuck call itself.
constexpr DWORD kThreadWaitMs = 120000;
constexpr int kCleanRunSamples = 6;

// Atomic because the source and settings threads read it through Trace as well.
std::atomic<bool> g_trace{false};

void Trace(const std::string& name, HRESULT hr, double ms) {
  if (g_trace) fprintf(stderr, "%s -> %s (%.1f ms)\n", name.c_str(), ResultName(hr).c_str(), ms);
}

// A kind's share is its weight over the sum of the table, 91 at present, so Samples come up in 24
// of 91 draws. EndFlush has no entry because Steps substitutes it only while a flush is open.
struct StepWeight {
  StepKind kind;
  int weight;
};

// Samples dominate, as in a real stream; state changes and flushes are frequent enough that most
// sequences meet each of them several times.
const StepWeight kWeights[] = {
    {StepKind::Samples, 24},
    {StepKind::Settings, 12},
    {StepKind::Run, 10},
    {StepKind::Pause, 8},
    {StepKind::Stop, 8},
    {StepKind::BeginFlush, 6},
    {StepKind::NewSegment, 5},
    {StepKind::EndOfStream, 4},
    {StepKind::DisconnectInput, 3},
    {StepKind::DisconnectOutput, 3},
    {StepKind::ReconnectInput, 4},
    {StepKind::ReconnectOutput, 4},
};

// The peer reference that ConnectedTo hands out is released on return, so asking leaves no count
// behind.
bool Connected(IPin* pin) {
  ComPtr<IPin> peer;
  return pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) == S_OK;
}

std::string Hex64(uint64_t v) {
  char text[24];
  snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
  return text;
}

class SequenceRun {
 public:
  // The initialisers run in the order the members are declared, so m_platform is ready when m_name
  // uses it. The filter, watchdog and figures are held by reference and must outlive the run.
  SequenceRun(const SequenceFilter& filter, uint64_t runSeed, int index, StepWatchdog& watchdog,
              SequenceFigures& figures)
      : m_f(filter),
        m_wd(watchdog),
        m_fig(figures),
        m_rng(SequenceSeed(runSeed, filter.tag, index)),
        m_platform(DownstreamOf(index) == Downstream::Platform),
        m_types(filter.inputTypes()),
        m_name(std::string(filter.name) + " seed=" + Hex64(runSeed) + " sequence=" + std::to_string(index) +
               (m_platform ? " (grabber and null renderer)" : " (test sink)")) {
    m_prefix = m_name + " build: ";
  }

  // A phase that fails skips the later ones, but TearDown runs in either case. Success needs both
  // the phases and the release; after success the failure text is empty.
  bool Run(std::string* failure) {
    const bool ok = Build() && Steps() && CleanRun();
    const bool released = TearDown(ok);
    *failure = m_failure;
    return ok && released;
  }

 private:
  // Keeps only the first message, so a later problem in TearDown cannot hide the cause. It returns
  // false so that a caller can report and leave in one statement.
  bool Fail(const std::string& what) {
    if (m_failure.empty()) m_failure = m_prefix + what;
    return false;
  }

  // A call on this thread, bounded by the watchdog and timed.
  HRESULT Call(StepKind kind, const std::string& what, const std::function<HRESULT()>& call) {
    // Lives until the function returns, so the watchdog covers the call under this name for its
    // whole length.
    StepWatchdog::Step step(m_wd, m_prefix + what);
    const LARGE_INTEGER began = Now();
    const HRESULT hr = call();
    const double ms = MsSince(began);
    m_fig.RecordCall(kind, hr, ms);
    Trace(m_prefix + what, hr, ms);
    return hr;
  }

  // A call on the source's streaming thread, in the order posted.
  void PostSource(StepKind kind, const std::string& what, std::function<HRESULT()> call) {
    // The running total of posted jobs is what WaitFor later hands to WaitDone, so each post must
    // be counted here.
    ++m_sourcePosted;
    // Copied now because this thread moves m_prefix on to the next step while the job may still be
    // queued.
    const std::string name = m_prefix + what;
    m_sourceThread->Post([this, kind, name, call] {
      StepWatchdog::Step step(m_wd, name);
      const LARGE_INTEGER began = Now();
      const HRESULT hr = call();
      const double ms = MsSince(began);
      m_fig.RecordCall(kind, hr, ms);
      Trace(name, hr, ms);
    });
  }

  // Waits until the thread has finished as many jobs as were posted to it so far. A timeout fails
  // the sequence, because the steps that follow rely on that thread being idle.
  bool WaitFor(JobThread& thread, size_t posted, const char* which) {
    StepWatchdog::Step step(m_wd, m_prefix + "wait for the " + which + " thread");
    return thread.WaitDone(posted, kThreadWaitMs) || Fail(std::string("the ") + which + " thread did not finish");
  }
  bool WaitForSource() { return WaitFor(*m_sourceThread, m_sourcePosted, "source"); }
  bool WaitForSettings() { return WaitFor(*m_settingsThread, m_settingsPosted, "settings"); }

  IBaseFilter* DownstreamFilter() const { return m_platform ? m_grabber.Get() : m_sink->Filter(); }

  const CMediaType& Type() const { return m_types[m_typeIndex]; }

  bool Build() {
    StepWatchdog::Step step(m_wd, m_prefix + "create and connect the graph");
    // Adopt takes over the reference that Create returns, so the release in TearDown is the last
    // one owed for it.
    m_source = ComPtr<CTestSource>::Adopt(CTestSource::Create(Type(), 4, SampleBytes(Type())));
    HRESULT hr = CreateBesideExe(*m_f.clsid, IID_IBaseFilter, m_filter.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail("create the filter: " + ResultName(hr));
    hr = m_graph.Create();
    if (SUCCEEDED(hr)) hr = m_graph.graph.As(IID_IMediaEventEx, &m_events);
    if (SUCCEEDED(hr)) hr = m_graph.Add(m_source->Filter(), L"source");
    if (SUCCEEDED(hr)) hr = m_graph.Add(m_filter.Get(), L"filter under test");
    if (SUCCEEDED(hr)) hr = AddDownstream();
    if (FAILED(hr)) return Fail("build the graph: " + ResultName(hr));
    m_sourceOut = ComPtr<IPin>(m_source->OutputPin());
    m_in = FindPin(m_filter.Get(), PINDIR_INPUT, true);
    m_out = FindPin(m_filter.Get(), PINDIR_OUTPUT, true);
    if (!m_in || !m_out) return Fail("the filter has no input or no output pin");
    // The input goes first, since the output connects only behind a connected input. Both filters
    // and the downstream are in the graph by now, as ConnectDirect needs.
    hr = ConnectInput();
    if (SUCCEEDED(hr)) hr = ConnectOutput();
    if (FAILED(hr)) return Fail("connect the filter: " + ResultName(hr));
    return true;
  }

  // Drops the pin references before the filters that own them. A failed removal skips the removals
  // after it, yet our references are all released and the first error is returned.
  HRESULT RemoveDownstream() {
    for (ComPtr<IPin>* pin : {&m_downIn, &m_grabberOut, &m_rendererIn}) pin->Reset();
    HRESULT hr = S_OK;
    if (m_sink) hr = m_graph.graph->RemoveFilter(m_sink->Filter());
    if (m_grabber && SUCCEEDED(hr)) hr = m_graph.graph->RemoveFilter(m_grabber.Get());
    if (m_renderer && SUCCEEDED(hr)) hr = m_graph.graph->RemoveFilter(m_renderer.Get());
    m_sink.Reset();
    m_grabber.Reset();
    m_renderer.Reset();
    return hr;
  }

  // Our sink, or a Sample Grabber joined to the Null Renderer.
  HRESULT AddDownstream() {
    if (!m_platform) {
      m_sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
      HRESULT hr = m_graph.Add(m_sink->Filter(), L"sink");
      m_downIn = ComPtr<IPin>(m_sink->InputPin());
      return hr;
    }
    HRESULT hr = CreateCountingGrabber(&m_grabbed, m_grabber.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
      hr = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            m_renderer.ReleaseAndGetVoidAddress());
    if (SUCCEEDED(hr)) hr = m_graph.Add(m_grabber.Get(), L"grabber");
    if (SUCCEEDED(hr)) hr = m_graph.Add(m_renderer.Get(), L"null renderer");
    if (SUCCEEDED(hr)) {
      m_downIn = FindPin(m_grabber.Get(), PINDIR_INPUT, true);
      m_grabberOut = FindPin(m_grabber.Get(), PINDIR_OUTPUT, true);
      m_rendererIn = FindPin(m_renderer.Get(), PINDIR_INPUT, true);
    }
    // The calls may all succeed and a pin still be missing, which is turned into E_FAIL so that no
    // null pin reaches ConnectOutput.
    return SUCCEEDED(hr) && !(m_downIn && m_grabberOut && m_rendererIn) ? E_FAIL : hr;
  }

  // The source takes the current type and its buffer size before connecting, and the type is also
  // passed on so that no other is negotiated. For 48 kHz mono 16-bit PCM the size is 48000 / 25 *
  // 2 = 3840 bytes.
  HRESULT ConnectInput() {
    m_source->m_mt = Type();
    m_source->m_bufferSize = SampleBytes(Type());
    return m_graph.graph->ConnectDirect(m_sourceOut.Get(), m_in.Get(), &Type());
  }
  // The grabber's output connects to the renderer once its input has a type, and is joined
  // again with the type of each new connection.
  HRESULT ConnectOutput() {
    // A null type leaves the choice to the two pins.
    HRESULT hr = m_graph.graph->ConnectDirect(m_out.Get(), m_downIn.Get(), nullptr);
    if (FAILED(hr) || !m_platform) return hr;
    // On the first connection the grabber's output has no peer yet. DisconnectBoth then returns
    // S_FALSE, which is no failure, and the join below goes ahead.
    hr = DisconnectBoth(m_grabberOut.Get());
    return FAILED(hr) ? hr : m_graph.graph->ConnectDirect(m_grabberOut.Get(), m_rendererIn.Get(), nullptr);
  }

  // Both ends of a connection, as the graph manager's Disconnect is used.
  HRESULT DisconnectBoth(IPin* ours) {
    // The graph's Disconnect breaks one pin's side only, so the peer is fetched first; once our
    // side is broken it can no longer be asked for. A pin without a connection gives S_FALSE and
    // counts as done.
    ComPtr<IPin> peer;
    if (ours->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK) return S_FALSE;
    HRESULT hr = m_graph.graph->Disconnect(ours);
    if (SUCCEEDED(hr)) hr = m_graph.graph->Disconnect(peer.Get());
    return hr;
  }

  // Tells the state last read or set on this thread, without asking the graph again.
  bool Stopped() const { return m_state == State_Stopped; }
  bool BothConnected() const { return Connected(m_in.Get()) && Connected(m_out.Get()); }

  // The graph's own view after a state change: a failed Run may leave it anywhere.
  void ReadState() {
    StepWatchdog::Step step(m_wd, m_prefix + "IMediaControl::GetState");
    // A timeout of 0 asks without waiting. VFW_S_STATE_INTERMEDIATE is a success code, so a
    // transition still under way also updates m_state; a failure keeps the old value.
    OAFilterState state = State_Stopped;
    if (SUCCEEDED(m_graph.control->GetState(0, &state))) m_state = static_cast<FILTER_STATE>(state);
  }

  // Draws the number of steps, then picks and runs them one by one until one fails. The job
  // threads begin here and last through CleanRun until TearDown, so work queued by one step can
  // overlap the next ones.
  bool Steps() {
    m_sourceThread = std::make_unique<JobThread>();
    m_settingsThread = std::make_unique<JobThread>();
    const int steps = m_rng.Between(kFewestSteps, kMostSteps);
    int total = 0;
    for (const StepWeight& w : kWeights) total += w.weight;
    for (int n = 1; n <= steps; ++n) {
      StepKind kind = StepKind::Samples;
      // Walks the table, taking off each weight until the pick falls inside one. A pick of 40
      // becomes 16 after Samples and 4 after Settings, which is below 10, so Run is chosen. The
      // loop needs no end test because the pick starts below the total.
      for (int pick = m_rng.Below(total), i = 0;; pick -= kWeights[i++].weight) {
        if (pick < kWeights[i].weight) {
          kind = kWeights[i].kind;
          break;
        }
      }
      // A flush lasts a few steps, as a seek does.
      if (m_flushing && (kind == StepKind::BeginFlush || m_rng.Chance(30))) kind = StepKind::EndFlush;
      m_prefix = m_name + " step " + std::to_string(n) + " (" + StepKindName(kind) + "): ";
      // Counts the kind actually run. While a flush is open, a drawn BeginFlush has become
      // EndFlush, and other kinds do so with a 30 percent chance, so flushes do not nest.
      m_fig.CountStep(kind);
      if (!Step(kind)) return false;
    }
    m_prefix = m_name + " end: ";
    return true;
  }

  // Runs one step and returns false only when the sequence must end. Work posted to a job thread
  // counts as passed here: its result is recorded but not judged, since a call may fail rightly in
  // a stopped, flushing or unconnected graph.
  bool Step(StepKind kind) {
    switch (kind) {
      case StepKind::Run:
      case StepKind::Pause:
      case StepKind::Stop:
        return ChangeState(kind);
      case StepKind::BeginFlush: {
        // Sent from this thread, not the source's, because the source thread may be blocked in a
        // buffer wait or in Receive, and a flush is what frees it.
        const HRESULT hr = Call(kind, "BeginFlush from the source pin", [&] { return m_source->SendBeginFlush(); });
        // Our input flushes even when its output has no pin to pass the flush to.
        if (Connected(m_in.Get())) m_flushing = true;
        // A failure counts only with both pins connected; otherwise there may be nowhere to send
        // or pass the flush.
        return BothConnected() && FAILED(hr) ? Fail("BeginFlush returned " + ResultName(hr)) : true;
      }
      case StepKind::EndFlush:
        return EndFlush();
      case StepKind::NewSegment: {
        // Either an open end or 10 seconds, in units of 100 ns. Both values are drawn here and
        // copied into the job, so the random order does not depend on thread timing.
        const REFERENCE_TIME stop = m_rng.Chance(50) ? MAXLONGLONG : 100000000;
        const double rate = m_rng.Chance(80) ? 1.0 : 2.0;
        PostSource(kind, "NewSegment on the source thread",
                   [this, stop, rate] { return m_source->SendNewSegment(0, stop, rate); });
        m_nextTime = 0;  // a source starts its times again after a new segment
        return true;
      }
      case StepKind::EndOfStream:
        PostSource(kind, "EndOfStream on the source thread", [this] { return m_source->SendEndOfStream(); });
        return true;
      case StepKind::Samples:
        // The count is drawn once, as the loop starts, and gives one to four samples.
        for (int k = m_rng.Between(1, 4); k > 0; --k) PostSample(kind);
        return true;
      case StepKind::Settings: {
        ++m_settingsPosted;
        // The job gets a generator of its own, seeded from the main one. Sharing m_rng would race,
        // and would make the later steps depend on how the threads interleave.
        const uint64_t seed = m_rng.Next();
        const std::string name = m_prefix + "setting changes on the settings thread";
        IBaseFilter* const filter = m_filter.Get();  // outlives the thread
        m_settingsThread->Post([this, seed, name, filter] {
          StepWatchdog::Step step(m_wd, name);
          SequenceRng rng(seed);
          // Each result is timed from the one before it, the first from the start of the job, so
          // the span includes the filter's own work between its calls.
          LARGE_INTEGER last = Now();
          m_f.changeSettings(filter, rng, [&](HRESULT hr) {
            const double ms = MsSince(last);
            m_fig.RecordCall(StepKind::Settings, hr, ms);
            Trace(name, hr, ms);
            last = Now();
          });
        });
        return true;
      }
      case StepKind::DisconnectInput:
        return Disconnect(kind, m_in.Get(), "input");
      case StepKind::DisconnectOutput:
        return Disconnect(kind, m_out.Get(), "output");
      case StepKind::ReconnectInput:
        return ReconnectInput();
      case StepKind::ReconnectOutput:
        return ReconnectOutput();
    }
    return true;
  }

  void PostSample(StepKind kind) {
    SampleSpec spec;
    // The size is fixed when the sample is posted. The type changes only after the source thread
    // has drained, so a queued sample still fits the connection it was made for.
    spec.payload.assign(static_cast<size_t>(SampleBytes(Type())), static_cast<uint8_t>(m_rng.Next()));
    spec.hasTime = !m_rng.Chance(3);
    spec.start = m_nextTime;
    spec.stop = m_nextTime + m_f.frameTime;
    spec.discontinuity = m_rng.Chance(10);
    spec.preroll = m_rng.Chance(5);
    // Moves on even when the sample carries no time. With 40 ms blocks the samples run 0 to
    // 400000, then 400000 to 800000, so an untimed one leaves a gap rather than a shift.
    m_nextTime = spec.stop;
    const std::string name = m_prefix;  // the source thread must not read m_prefix while it changes
    PostSource(kind, "a sample on the source thread", [this, spec, name] { return SendNamed(spec, name); });
  }

  // What CTestSource::Send does, with the wait for a buffer and the delivery as steps of their
  // own, so a hang names the one that waits.
  HRESULT SendNamed(const SampleSpec& spec, const std::string& prefix) {
    // Goes through the base class's output pin, so that waiting for a buffer and delivering can be
    // called and watched separately.
    auto* pin = static_cast<CBaseOutputPin*>(m_source->GetPin(0));
    ComPtr<IMediaSample> sample;
    HRESULT hr;
    {
      // The inner scope ends this step as soon as the wait is over, before the sample is filled
      // and Receive gets a step of its own.
      StepWatchdog::Step step(m_wd, prefix + "GetDeliveryBuffer from our input's allocator");
      hr = pin->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
    }
    if (FAILED(hr)) return hr;
    hr = FillSample(sample.Get(), spec);
    if (FAILED(hr)) return hr;
    StepWatchdog::Step step(m_wd, prefix + "Receive on our input");
    // The sample reference is dropped on return, which lets the buffer go back to the allocator
    // once nobody downstream holds it.
    return pin->Deliver(sample.Get());
  }

  // Changes the graph's state while the source thread may still be streaming, which is the overlap
  // being tested. Stop must succeed in any condition; Run and Pause may fail when a pin is
  // unconnected or a flush is open.
  bool ChangeState(StepKind kind) {
    const char* what = kind == StepKind::Run     ? "IMediaControl::Run"
                       : kind == StepKind::Pause ? "IMediaControl::Pause"
                                                 : "IMediaControl::Stop";
    const HRESULT hr = Call(kind, what, [&] {
      return kind == StepKind::Run     ? m_graph.control->Run()
             : kind == StepKind::Pause ? m_graph.control->Pause()
                                       : m_graph.control->Stop();
    });
    if (kind == StepKind::Stop && FAILED(hr)) return Fail("Stop returned " + ResultName(hr));
    if (FAILED(hr) && BothConnected() && !m_flushing)
      return Fail(std::string(what) + " returned " + ResultName(hr) + " with both pins connected");
    // Read even after a tolerated failure, because the later steps choose between refusal and
    // success by m_state.
    ReadState();
    return true;
  }

  // Closes an open flush, as a step of its own or before a reconnection or the clean run. The
  // calls blocked on the source thread were freed by BeginFlush, so the wait can finish before the
  // filter accepts data again.
  bool EndFlush() {
    // An upstream filter ends a flush once its streaming thread has left our pin.
    if (!WaitForSource()) return false;
    const HRESULT hr =
        Call(StepKind::EndFlush, "EndFlush from the source pin", [&] { return m_source->SendEndFlush(); });
    // Cleared whatever the result, so a failed EndFlush is not sent a second time in TearDown.
    m_flushing = false;
    return BothConnected() && FAILED(hr) ? Fail("EndFlush returned " + ResultName(hr)) : true;
  }

  // A flush ends within the seek that began it, before an application can change connections;
  // a flush left open across a reconnection leaves the platform's pins flushing for good.
  bool EndFlushBeforeReconnecting() { return !m_flushing || EndFlush(); }

  // Covers two opposite expectations: a connected pin must refuse while the graph is not stopped,
  // and must come apart once it is. A pin that was not connected passes either way, with its
  // result only recorded.
  bool Disconnect(StepKind kind, IPin* ours, const char* which) {
    if (!Stopped()) {
      const bool was = Connected(ours);
      const HRESULT hr = Call(kind, std::string("IGraphBuilder::Disconnect(our ") + which + ") while not stopped",
                              [&] { return m_graph.graph->Disconnect(ours); });
      // Either sign is a failure: a success code, or a refusal that still lost the connection.
      if (was && (SUCCEEDED(hr) || !Connected(ours)))
        return Fail(std::string("disconnecting the ") + which + " while not stopped returned " + ResultName(hr) +
                    (Connected(ours) ? "" : " and broke the connection"));
      return true;
    }
    // Queued samples must be through first, or the source thread would use the pins while they are
    // taken apart.
    if (!WaitForSource() || !EndFlushBeforeReconnecting()) return false;
    const HRESULT hr =
        Call(kind, std::string("disconnect our ") + which + " while stopped", [&] { return DisconnectBoth(ours); });
    return FAILED(hr) || Connected(ours) ? Fail(std::string("disconnect while stopped: ") + ResultName(hr)) : true;
  }

  // Stopped, it gives the input a randomly drawn type; otherwise it checks that a new connection
  // is refused. When the filter rejects the type, the input stays unconnected, and the following
  // steps run with the looser checks that BothConnected allows.
  bool ReconnectInput() {
    if (!Stopped()) {
      // What an upstream pin would ask of ours: refused while streaming, connected or not.
      const HRESULT hr = Call(StepKind::ReconnectInput, "ReceiveConnection on our input while not stopped",
                              [&] { return m_in->ReceiveConnection(m_sourceOut.Get(), &Type()); });
      return SUCCEEDED(hr) ? Fail("ReceiveConnection while not stopped returned " + ResultName(hr)) : true;
    }
    if (!WaitForSource() || !EndFlushBeforeReconnecting()) return false;
    m_typeIndex = static_cast<size_t>(m_rng.Below(static_cast<int>(m_types.size())));
    // Noted before the attempt, since only an output connected at that moment can justify a
    // refusal.
    const bool outputConnected = Connected(m_out.Get());
    const HRESULT hr = Call(StepKind::ReconnectInput, "reconnect our input while stopped", [&] {
      HRESULT r = DisconnectBoth(m_in.Get());
      return FAILED(r) ? r : ConnectInput();
    });
    // With the output connected, the filter may refuse a type its output cannot carry.
    if (FAILED(hr) && !outputConnected) return Fail("reconnecting the input while stopped: " + ResultName(hr));
    return true;
  }

  // Mirrors ReconnectInput for the other pin, but keeps the current type and lets the pins agree
  // on one. While not stopped it calls our pin directly, so the refusal must come from the filter
  // and not from the graph manager.
  bool ReconnectOutput() {
    if (!Stopped()) {
      const HRESULT hr = Call(StepKind::ReconnectOutput, "Connect from our output while not stopped",
                              [&] { return m_out->Connect(m_downIn.Get(), nullptr); });
      return SUCCEEDED(hr) ? Fail("Connect while not stopped returned " + ResultName(hr)) : true;
    }
    if (!WaitForSource() || !EndFlushBeforeReconnecting()) return false;
    const HRESULT hr = Call(StepKind::ReconnectOutput, "reconnect our output while stopped", [&] {
      HRESULT r = DisconnectBoth(m_out.Get());
      return FAILED(r) ? r : ConnectOutput();
    });
    // An output connects only behind a connected input.
    if (FAILED(hr) && Connected(m_in.Get())) return Fail("reconnecting the output while stopped: " + ResultName(hr));
    return true;
  }

  // Settings back to their defaults, both pins reconnected with the first type, and a short
  // stream from zero: every sample must arrive with its payload, then the end of stream.
  bool CleanRun() {
    m_prefix = m_name + " clean run: ";
    // An open flush would make the filter reject the clean run's samples, so it ends before
    // anything else.
    if (m_flushing && !EndFlush()) return false;
    HRESULT hr = Call(StepKind::Stop, "IMediaControl::Stop", [&] { return m_graph.control->Stop(); });
    if (FAILED(hr)) return Fail("Stop returned " + ResultName(hr));
    m_state = State_Stopped;
    // Both threads must be idle: a late setting change could undo the defaults, and a late sample
    // would upset the count.
    if (!WaitForSource() || !WaitForSettings()) return false;
    {
      StepWatchdog::Step step(m_wd, m_prefix + "defaults and fresh connections");
      // Taken apart from the output back to the input, the reverse of the order in which they are
      // connected again below.
      hr = DisconnectBoth(m_out.Get());
      if (SUCCEEDED(hr)) hr = DisconnectBoth(m_in.Get());
      if (FAILED(hr)) return Fail("disconnect: " + ResultName(hr));
      RestoreDefaults(m_f, m_filter.Get());
      // A new sink, so only this run's samples and end of stream are in it. The platform's
      // filters stay: whatever the sequence left in them must not stop this run.
      if (!m_platform) {
        hr = RemoveDownstream();
        if (SUCCEEDED(hr)) hr = AddDownstream();
        if (FAILED(hr)) return Fail("replace the sink: " + ResultName(hr));
      }
      m_typeIndex = 0;
      hr = ConnectInput();
      if (FAILED(hr)) return Fail("connect the input: " + ResultName(hr));
      hr = ConnectOutput();
      if (FAILED(hr)) return Fail("connect the output: " + ResultName(hr));
    }
    // The callback counts over the whole sequence, so this run is measured as a difference: 40
    // before and 46 after mean six samples.
    const long grabbedBefore = m_grabbed.Count();
    // An EC_COMPLETE left from an earlier end of stream would otherwise pass for this run's.
    DropGraphEvents(m_events.Get());
    hr = Call(StepKind::Run, "IMediaControl::Run", [&] { return m_graph.control->Run(); });
    if (FAILED(hr)) return Fail("Run returned " + ResultName(hr));
    PostSource(StepKind::NewSegment, "NewSegment on the source thread",
               [this] { return m_source->SendNewSegment(0, MAXLONGLONG, 1.0); });
    // Shared with the jobs: a job may outlive this function when the wait for it fails.
    auto results = std::make_shared<std::vector<HRESULT>>(kCleanRunSamples, E_PENDING);
    // The samples follow on without gaps from time zero, each filled with its own byte, 0x40 to
    // 0x45. Only the first is marked as a discontinuity.
    for (int k = 0; k < kCleanRunSamples; ++k) {
      SampleSpec spec;
      spec.payload.assign(static_cast<size_t>(SampleBytes(Type())), static_cast<uint8_t>(0x40 + k));
      spec.start = k * m_f.frameTime;
      spec.stop = spec.start + m_f.frameTime;
      spec.discontinuity = k == 0;
      PostSource(StepKind::Samples, "a sample on the source thread",
                 [this, spec, k, results] { return (*results)[static_cast<size_t>(k)] = m_source->Send(spec); });
    }
    PostSource(StepKind::EndOfStream, "EndOfStream on the source thread",
               [this] { return m_source->SendEndOfStream(); });
    // Until this returns, the jobs may still be writing to results; an entry without an answer
    // would remain E_PENDING.
    if (!WaitForSource()) return false;
    for (int k = 0; k < kCleanRunSamples; ++k) {
      const HRESULT result = (*results)[static_cast<size_t>(k)];
      // S_FALSE counts as a failure too, since from Receive it tells the source to stop sending.
      if (result != S_OK) return Fail("sample " + std::to_string(k) + " returned " + ResultName(result));
    }
    if (!(m_platform ? CheckPlatformStream(grabbedBefore) : CheckSinkStream())) return false;
    hr = Call(StepKind::Stop, "IMediaControl::Stop", [&] { return m_graph.control->Stop(); });
    if (FAILED(hr)) return Fail("Stop returned " + ResultName(hr));
    // Counted only after the last Stop, so a run that streams well but cannot stop is not among
    // the good ones.
    ++m_fig.finalRunsGood;
    return true;
  }

  bool CheckSinkStream() {
    {
      StepWatchdog::Step step(m_wd, m_prefix + "wait for the end of stream at the sink");
      // The samples are read only after the end of stream, which follows the last of them, so the
      // list is complete.
      if (!m_sink->WaitForEndOfStream(kThreadWaitMs)) return Fail("no end of stream reached the sink");
    }
    const std::vector<ReceivedSample> samples = m_sink->Samples();
    if (samples.size() != static_cast<size_t>(kCleanRunSamples))
      return Fail(std::to_string(samples.size()) + " samples reached the sink, not " +
                  std::to_string(kCleanRunSamples));
    for (size_t k = 0; k < samples.size(); ++k) {
      const ReceivedSample& s = samples[k];
      // Equal start times pass; only a step backwards counts as out of order. The test of k keeps
      // the first sample from looking before the list.
      if (s.payload.empty() || FAILED(s.timeResult) || (k > 0 && s.start < samples[k - 1].start))
        return Fail("sample " + std::to_string(k) + " arrived without payload or times, or out of order");
    }
    return true;
  }

  bool CheckPlatformStream(long grabbedBefore) {
    {
      StepWatchdog::Step step(m_wd, m_prefix + "wait for EC_COMPLETE from the null renderer");
      // The graph reports completion once the renderer has seen the end of stream, by which time
      // every sample of this run has passed the grabber.
      const HRESULT hr = WaitForGraphCompletion(m_events.Get(), kThreadWaitMs);
      if (hr != S_OK) return Fail("no EC_COMPLETE: " + ResultName(hr));
    }
    const long grabbed = m_grabbed.Count() - grabbedBefore;
    if (grabbed != kCleanRunSamples)
      return Fail(std::to_string(grabbed) + " samples passed the grabber, not " + std::to_string(kCleanRunSamples));
    return true;
  }

  // Everything released; then no object of ours may live, in mivo.ax or in this program.
  bool TearDown(bool ok) {
    m_prefix = m_name + " release: ";
    StepWatchdog::Step step(m_wd, m_prefix + "stop, end the threads and release the graph");
    // Null when Build failed before creating the graph. Stopping first frees a source thread
    // blocked in the filter, so that ending the threads below does not hang.
    if (m_graph.control) m_graph.control->Stop();
    if (m_flushing) m_source->SendEndFlush();
    // The threads end before any filter goes, because queued jobs use the source, and the settings
    // job holds only a plain pointer to the filter.
    m_sourceThread.reset();
    m_settingsThread.reset();
    m_graph.Release();
    m_events.Reset();
    for (ComPtr<IPin>* pin : {&m_sourceOut, &m_in, &m_out, &m_downIn, &m_grabberOut, &m_rendererIn}) pin->Reset();
    m_source.Reset();
    m_sink.Reset();
    m_filter.Reset();
    m_grabber.Reset();
    m_renderer.Reset();
    // A run that has already failed skips the leak checks; its first failure is the one to report.
    if (!ok) return false;
    const HRESULT unload = CanUnloadNowBesideExe();
    if (unload != S_OK) return Fail("DllCanUnloadNow returned " + ResultName(unload) + " after every release");
    // Compared with the count taken at construction, not with zero, so objects that were alive
    // before this sequence are not blamed on it.
    if (CBaseObject::ObjectsActive() != m_objectsAtStart)
      return Fail(std::to_string(CBaseObject::ObjectsActive() - m_objectsAtStart) +
                  " of the test's source and sink objects still live");
    ++m_fig.unloadOk;
    return true;
  }

  const SequenceFilter& m_f;
  StepWatchdog& m_wd;
  SequenceFigures& m_fig;
  SequenceRng m_rng;
  const bool m_platform;
  const std::vector<CMediaType> m_types;
  const std::string m_name;
  // Read while the run is constructed, before Build creates the source and sink.
  const LONG m_objectsAtStart = CBaseObject::ObjectsActive();
  std::string m_prefix;
  std::string m_failure;

  // The grabber calls it until the graph is gone: declared first, destroyed last.
  CountingGrabberCallback m_grabbed;
  Graph m_graph;
  ComPtr<IMediaEventEx> m_events;
  ComPtr<CTestSource> m_source;
  ComPtr<IBaseFilter> m_filter;
  ComPtr<CTestSink> m_sink;
  ComPtr<IBaseFilter> m_grabber;
  ComPtr<IBaseFilter> m_renderer;
  ComPtr<IPin> m_sourceOut, m_in, m_out, m_downIn;
  ComPtr<IPin> m_grabberOut, m_rendererIn;      // the platform's downstream: grabber to renderer
  std::unique_ptr<JobThread> m_sourceThread;    // the upstream streaming thread
  std::unique_ptr<JobThread> m_settingsThread;  // a page's or a host's thread
  // Jobs posted so far, not jobs waiting. This thread alone changes both totals.
  size_t m_sourcePosted = 0;
  size_t m_settingsPosted = 0;

  // Selects the type that sizes samples and connects the input. It changes only once the source
  // thread is idle.
  size_t m_typeIndex = 0;
  FILTER_STATE m_state = State_Stopped;
  bool m_flushing = false;
  // Start of the next random sample. It is used only on this thread, and each job carries its own
  // copy of the times.
  REFERENCE_TIME m_nextTime = 0;
};

}  // namespace

void TraceSequenceSteps(bool on) { g_trace = on; }

bool RunStateSequence(const SequenceFilter& filter, uint64_t runSeed, int index, StepWatchdog& watchdog,
                      SequenceFigures* figures, std::string* failure) {
  // The time covers construction, every phase and destruction, because the run's scope closes
  // before the clock is read again.
  const LARGE_INTEGER began = Now();
  bool ok;
  {
    SequenceRun run(filter, runSeed, index, watchdog, *figures);
    ok = run.Run(failure);
  }
  // A failed sequence counts here as well. finalRunsGood and unloadOk falling short of this number
  // show how many did not end well.
  ++figures->sequences;
  figures->seconds += MsSince(began) / 1000.0;
  return ok;
}

}  // namespace mivo_test
