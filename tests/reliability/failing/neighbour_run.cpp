/*
 * Runs a short stream through a source, a filter and a failing sink, records what each side saw,
 * and judges that record against a run without a fault. RunStream connects the input, arms the
 * plan, connects the output, streams, disarms, recovers by Stop or Flush and sends the same stream
 * again. Judge compares the resulting RunRecord with a clean one; WithoutRefusedSamples builds the
 * shorter stream whose clean run can serve as a second reference. State changes, connections and
 * sends go through CallBounded, and AllocationsExempt marks the harness's own allocations.
 */
#include "neighbour_run.h"

#include <algorithm>
#include <cstdio>

#include "bounded_calls.h"
#include "mivo_module.h"

namespace mivo_test {

namespace {

constexpr DWORD kEndOfStreamMs = 10000;  // a worker's delivery of a few samples on a loaded machine

std::string Hex(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Takes what is queued now: the timeout of 0 makes GetEvent return at once when the queue is
// empty. Each event's parameters are freed, whether or not its code is of interest.
void DrainEvents(IMediaEvent* events, std::vector<long>* errorAborts) {
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_ERRORABORT) {
      AllocationsExempt exempt;
      errorAborts->push_back(static_cast<long>(p1));
    }
    events->FreeEventParams(code, p1, p2);
  }
}

// Sends the shape; each sample's result, then the end of stream's.
void SendShape(CTestSource* source, const StreamShape& shape, std::vector<HRESULT>* sent) {
  for (const ShapeStep& step : shape.steps) {
    if (step.segment) {
      // A segment adds nothing to sent, so entry i of sent belongs to sample i, not to step i.
      // WithoutRefusedSamples depends on that.
      source->SendNewSegment(0, MAXLONGLONG, 1.0);
      continue;
    }
    const HRESULT hr = source->Send(step.sample);
    // Constructed after Send has returned: allocations the filter makes inside Send stay subject
    // to failure, while the growth of the vector does not.
    AllocationsExempt exempt;
    sent->push_back(hr);
  }
  const HRESULT hr = source->SendEndOfStream();
  AllocationsExempt exempt;
  sent->push_back(hr);
}

}  // namespace

// The lists mix failure codes with success codes such as S_FALSE and kGrantLess, which Judge holds
// to different rules. kCount gives an empty list.
std::vector<HRESULT> FaultResults(NeighbourCall call) {
  switch (call) {
    case NeighbourCall::ReceiveConnection:
      return {VFW_E_TYPE_NOT_ACCEPTED};
    case NeighbourCall::QueryAccept:
      return {S_FALSE};
    case NeighbourCall::SetProperties:
      return {E_FAIL, kGrantLess};
    case NeighbourCall::Commit:
      return {E_OUTOFMEMORY};
    case NeighbourCall::GetBuffer:
      return {E_OUTOFMEMORY, VFW_E_NOT_COMMITTED};
    case NeighbourCall::Receive:
      return {E_FAIL, S_FALSE, VFW_E_WRONG_STATE};
    case NeighbourCall::EndOfStream:
      return {E_FAIL};
    case NeighbourCall::kCount:
      break;
  }
  return {};
}

// An early return means the setup itself failed and the record is incomplete. Later problems are
// collected in one string, so the final stop and the release still take place.
std::string RunStream(const StreamShape& shape, const Fault& fault, const RunOptions& options, RunRecord* record) {
  // The harness's own allocations are exempt here; the filter's steps run on bounded threads,
  // where they are not.
  AllocationsExempt exempt;
  const DWORD bound = options.boundMs;
  auto step = [&](const char* name) {
    if (options.onStep) options.onStep(name);
  };
  std::string problems;
  auto fail = [&](const std::string& what) {
    AllocationsExempt exempt;
    problems += (problems.empty() ? "" : "; ") + what;
  };
  // The sink gets this plan's address, so the plan is declared before the graph and the sink and
  // is destroyed after both, on early returns too.
  FaultPlan plan;
  Graph graph;
  if (FAILED(graph.Create())) return "the graph manager cannot be created";
  ComPtr<IMediaEvent> events;
  if (FAILED(graph.graph.As(IID_IMediaEvent, &events))) return "the graph has no IMediaEvent";
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(shape.type, 4, shape.bufferSize));
  auto sink = ComPtr<CFailingSink>::Adopt(CFailingSink::Create(&plan));
  ComPtr<IBaseFilter> filter;
  // E_PENDING is itself a failure code, so a result that was never assigned counts as failed.
  HRESULT hr = E_PENDING;
  step("creating the filter");
  CallBounded([&] { hr = options.create(filter.ReleaseAndGetAddressOf()); }, bound, "creating the filter");
  if (FAILED(hr) || !filter) return "the filter cannot be created: " + Hex(hr);
  graph.Add(source.Get(), L"source");
  step("adding the filter to the graph");
  CallBounded([&] { hr = graph.Add(filter.Get(), L"filter"); }, bound, "adding the filter to the graph");
  if (FAILED(hr)) return "the filter cannot join the graph: " + Hex(hr);
  graph.Add(sink.Get(), L"sink");
  step("connecting the input");
  CallBounded([&] { hr = graph.Connect(source.Get(), filter.Get(), &shape.type); }, bound, "connecting the input");
  if (FAILED(hr)) {
    step("releasing");
    graph.Release();
    return "the input does not connect: " + Hex(hr);
  }
  ComPtr<IPin> out = FindPin(filter.Get(), PINDIR_OUTPUT);
  // Downstream first, so the sink and the filter are already running when the source starts.
  IBaseFilter* const chain[] = {sink.Get(), filter.Get(), source.Get()};
  auto run = [&]() -> HRESULT {
    if (!options.direct) return graph.control->Run();
    for (IBaseFilter* f : chain) {
      // The first failure ends the attempt and can leave the filters further down the list
      // stopped; the recovery then goes through stop().
      const HRESULT h = f->Run(0);
      if (FAILED(h)) return h;
    }
    return S_OK;
  };
  auto stop = [&]() -> HRESULT {
    if (!options.direct) return graph.control->Stop();
    // Unlike run, this goes on after a failure so that no filter is left running, and reports the
    // first failure.
    HRESULT first = S_OK;
    for (IBaseFilter* f : chain) {
      const HRESULT h = f->Stop();
      if (FAILED(h) && SUCCEEDED(first)) first = h;
    }
    return first;
  };

  // Armed only now: the input connection has to succeed before there is anything to test.
  plan.Arm(fault);
  step("connecting the output");
  CallBounded([&] { record->connectOut = graph.graph->ConnectDirect(out.Get(), sink->InputPin(), options.outputType); },
              bound, "connecting the filter's output to the failing sink");
  if (SUCCEEDED(record->connectOut)) {
    AM_MEDIA_TYPE mt = {};
    if (SUCCEEDED(out->ConnectionMediaType(&mt))) {
      AllocationsExempt exempt;
      // The record takes its copy before FreeMediaType releases the format block that
      // ConnectionMediaType allocated.
      record->outputType = mt;
      FreeMediaType(mt);
    }
    step("running");
    CallBounded([&] { record->run = run(); }, bound, "Run with the fault armed");
    if (SUCCEEDED(record->run)) {
      step("streaming");
      CallBounded([&] { SendShape(source.Get(), shape, &record->sent); }, bound,
                  "sending the stream with the fault armed");
      // A worker that met a refusal keeps it and delivers nothing more, its end of stream included;
      // a filter that delivers on upstream's thread has delivered all it will by now.
      const bool kept = plan.Fired() && fault.call == NeighbourCall::Receive;
      // Without a worker, or after a kept refusal, the timeout is 0 and this only asks whether the
      // end has already arrived.
      record->endOfStreamSeen = sink->WaitForEndOfStream(options.buffering && !kept ? kEndOfStreamMs : 0);
    }
  }
  // Disarmed before the recovery, so the second stream meets no fault. The counts are read here as
  // well, which keeps the second stream's calls out of them.
  plan.Disarm();
  for (int k = 0; k < kNeighbourCallKinds; ++k) record->counts[k] = plan.Count(static_cast<NeighbourCall>(k));
  record->fired = plan.Fired();
  DrainEvents(events.Get(), &record->errorAborts);
  record->delivered = sink->Samples();

  // A flush needs a running graph. If the connection or Run failed, the recovery is a Stop even
  // when Flush was asked for.
  const bool running = SUCCEEDED(record->connectOut) && SUCCEEDED(record->run);
  step(running && options.recovery == Recovery::Flush ? "flushing" : "stopping");
  if (running && options.recovery == Recovery::Flush) {
    HRESULT begin = E_PENDING, end = E_PENDING;
    CallBounded([&] { begin = source->SendBeginFlush(); }, bound, "BeginFlush after the fault");
    CallBounded([&] { end = source->SendEndFlush(); }, bound, "EndFlush after the fault");
    if (FAILED(begin) || FAILED(end)) fail("the flush after the fault failed: " + Hex(begin) + ", " + Hex(end));
  } else {
    HRESULT stopped = E_PENDING;
    CallBounded([&] { stopped = stop(); }, bound, "Stop after the fault");
    if (FAILED(stopped)) fail("Stop after the fault failed: " + Hex(stopped));
    // An output that never connected is connected now, with the fault disarmed; otherwise the
    // second stream would have nowhere to go.
    if (FAILED(record->connectOut)) {
      HRESULT again = E_PENDING;
      CallBounded([&] { again = graph.graph->ConnectDirect(out.Get(), sink->InputPin(), options.outputType); }, bound,
                  "connecting the output again");
      if (FAILED(again)) fail("the output does not connect once the sink stops failing: " + Hex(again));
    }
  }
  // Picks up events raised by the stop or flush. Nothing drains the queue later, so errorAborts
  // says nothing about the second stream.
  DrainEvents(events.Get(), &record->errorAborts);
  // Comes after delivered was taken and before the second stream, so that recovered describes that
  // stream alone.
  sink->Clear();
  // After a failed recovery the second stream is skipped: recovered stays empty and
  // recoveredEndOfStream false.
  if (problems.empty()) {
    step("streaming again");
    HRESULT again = E_PENDING;
    // After a flush the graph is still running, and this asks for the state it is already in;
    // after a Stop it really starts again.
    CallBounded([&] { again = run(); }, bound, "Run for the stream after the fault");
    if (FAILED(again)) fail("Run after the fault failed: " + Hex(again));
    std::vector<HRESULT> sent;
    if (SUCCEEDED(again)) {
      CallBounded([&] { SendShape(source.Get(), shape, &sent); }, bound, "sending the stream after the fault");
      record->recoveredEndOfStream = sink->WaitForEndOfStream(options.buffering ? kEndOfStreamMs : 0);
    }
    // Stricter than FAILED: with no fault armed even S_FALSE counts as a refusal. The last entry,
    // the end of stream's, is checked too.
    for (HRESULT h : sent)
      if (h != S_OK) fail("the stream after the fault was refused upstream: " + Hex(h));
    record->recovered = sink->Samples();
  }
  step("stopping at the end");
  HRESULT stopped = E_PENDING;
  CallBounded([&] { stopped = stop(); }, bound, "Stop at the end");
  if (FAILED(stopped)) fail("the final Stop failed: " + Hex(stopped));
  step("releasing");
  CallBounded(
      [&] {
        // The pin and the graph go first, so the harness's own reference to the filter is dropped
        // last, on the bounded thread and outside the exemption that covers the graph's teardown.
        out.Reset();
        {
          // The harness's list of the graph's filters; and Wine's graph manager, like its Run,
          // uses the pin enumerators it asks for without checking them.
          AllocationsExempt graphTeardown;
          graph.Release();
        }
        filter.Reset();
      },
      bound, "releasing the graph and the filter");
  return problems;
}

// One pass in which next never moves back, so a repeated sample needs its own match. For whole {A,
// B, C}, part {A, C} moves next to 1 and then 3 and holds; {C, A} reaches 3 at C and fails at A.
// An empty part always holds.
bool IsSubsequence(const std::vector<RecordedSample>& part, const std::vector<RecordedSample>& whole) {
  size_t next = 0;
  for (const RecordedSample& sample : part) {
    while (next < whole.size() && !(whole[next] == sample)) ++next;
    if (next == whole.size()) return false;
    ++next;
  }
  return true;
}

// With steps segment, s0, s1, s2 and sent {S_OK, E_FAIL, S_OK, S_OK}, the result is segment, s0,
// s2. S_FALSE is no failure, so its sample stays, as do samples without an entry in sent. reduced
// must not be shape itself, whose steps would be cleared before they are read.
void WithoutRefusedSamples(const StreamShape& shape, const RunRecord& run, StreamShape* reduced) {
  reduced->seed = shape.seed;
  reduced->type = shape.type;
  reduced->bufferSize = shape.bufferSize;
  reduced->steps.clear();
  size_t sample = 0;
  for (const ShapeStep& step : shape.steps) {
    // sample advances only for steps that are samples, because the segment test comes first and
    // short-circuits.
    if (!step.segment && sample < run.sent.size() && FAILED(run.sent[sample++])) continue;
    reduced->steps.push_back(step);
    // The copied pointer still refers to the type in shape. It is turned to reduced's own, so
    // reduced must stay in place while its samples are used.
    if (reduced->steps.back().sample.attachedType) reduced->steps.back().sample.attachedType = &reduced->type;
  }
}

// The first rules hold for any fault, fired or not; those in the switch need a fault that fired.
// Violations are joined with "; ", so one run can report several.
std::string Judge(const Fault& fault, bool buffering, const RunRecord& clean, const RunRecord* reduced,
                  const RunRecord& run) {
  std::string verdict;
  auto fail = [&](const std::string& what) { verdict += (verdict.empty() ? "" : "; ") + what; };
  if (!IsSubsequence(run.delivered, clean.delivered) && !(reduced && IsSubsequence(run.delivered, reduced->delivered)))
    fail("a delivered sample is not one a clean run delivers");
  if (!run.recoveredEndOfStream) fail("the stream after the fault never reached its end");
  if (!(run.recovered == clean.delivered))
    fail("the stream after the fault differs from a clean run (" + std::to_string(run.recovered.size()) + " samples, " +
         std::to_string(clean.delivered.size()) + " clean)");
  // A type refused by QueryAccept is the one fault for which the filter may abort the graph.
  const bool refusedType = fault.call == NeighbourCall::QueryAccept && run.fired;
  if (!refusedType && !run.errorAborts.empty())
    fail("EC_ERRORABORT " + Hex(run.errorAborts.front()) + " for a neighbour's failure");
  if (!run.fired) return verdict;

  // False for S_FALSE and kGrantLess: the neighbour then answered with a success code, and the
  // rules about reporting a failure do not apply.
  const bool failure = FAILED(fault.result) && fault.result != kGrantLess;
  switch (fault.call) {
    case NeighbourCall::ReceiveConnection:
      if (SUCCEEDED(run.connectOut)) fail("the output connected though the sink refused the connection");
      break;
    case NeighbourCall::Commit:
      if (SUCCEEDED(run.connectOut) && SUCCEEDED(run.run))
        fail("Run succeeded though the output allocator's Commit failed");
      break;
    case NeighbourCall::SetProperties:
      if (failure && SUCCEEDED(run.connectOut)) fail("the output connected though SetProperties failed");
      break;
    case NeighbourCall::GetBuffer:
    case NeighbourCall::Receive:
    case NeighbourCall::EndOfStream: {
      // A failure goes back to upstream: at once from a filter that delivers on upstream's thread,
      // from a later Receive from one that delivers from its worker.
      if (!failure) break;
      // The end of stream's result is in sent too, so a failure that surfaces only there counts as
      // reported.
      const bool reported = std::find(run.sent.begin(), run.sent.end(), fault.result) != run.sent.end();
      // A buffering filter's worker may meet the refusal after upstream has sent everything, so
      // silence is accepted for Receive and EndOfStream. A GetBuffer failure has to be reported by
      // both kinds of filter.
      const bool workerCall = buffering && fault.call != NeighbourCall::GetBuffer;
      if (!reported && !workerCall) fail("upstream never got the failure");
      // Applies to a worker's failures too: upstream may hear nothing, but any failure it does get
      // must carry the neighbour's code.
      for (HRESULT h : run.sent)
        if (FAILED(h) && h != fault.result) fail("upstream got " + Hex(h) + ", not the neighbour's failure");
      break;
    }
    default:
      break;
  }
  return verdict;
}

}  // namespace mivo_test
