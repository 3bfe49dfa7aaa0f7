/*
 * Drives one filter through its real pin calls with random types, samples, connections and
 * segments, each case drawn from the seed and its index. Start builds a running chain of source,
 * filter and sink, records the good sample's output as the golden one, then creates a spare
 * instance outside the graph for connection cases. RunCase sends one case; Probe then flushes,
 * lets go of the batch's samples and checks that the good sample still comes out as the golden
 * one. The sink's recorder is shared between the delivering thread and the rig, so its state sits
 * behind its own lock.
 */
#include "hostile_rig.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <mivo/mivo_clsids.h>

#include <filter_profiles.h>

#include "graph_events.h"
#include "hostile_own.h"
#include "hostile_sample.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_source.h"

namespace mivo_test {

// Probe's finding spells this bound out as "10 s", so the two must change together.
constexpr DWORD kProbeWaitMs = 10000;

// Counts what reaches the sink, checks that no sample claims more than its buffer, and keeps
// the first sample after it is armed (the good sample of a probe).
class ProbeRecorder final : public mivo::SinkConsumer {
 public:
  ProbeRecorder() : m_arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~ProbeRecorder() override { CloseHandle(m_arrived); }

  // Answers S_OK whatever arrives, so a failure code seen upstream does not stem from this
  // consumer.
  HRESULT Consume(IMediaSample* sample, std::string*) override {
    const long actual = sample->GetActualDataLength(), size = sample->GetSize();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    // VFW_S_NO_STOP_TIME is a success code too, so a sample with only a start time counts as
    // timed.
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    CAutoLock lock(&m_cs);
    // A sample upstream made and the filter passed on as it came (a control stream's, or one
    // transformed in place) carries upstream's own claim; only the filter's own buffers must be true.
    const bool foreign = std::find(m_foreign.begin(), m_foreign.end(), sample) != m_foreign.end();
    if (foreign) ++m_passedOn;
    // A length of -1, or of 5000 in a 4096-byte buffer, counts here; a length equal to the size
    // does not.
    if (!foreign && (actual < 0 || actual > size)) ++m_overlong;
    // A sample with an impossible length leaves the recorder armed, so a later one can still be
    // kept. A length of 0 is kept as an empty payload.
    if (m_armed && actual >= 0 && actual <= size) {
      m_armed = false;
      m_kept.assign(data, data + actual);
      // LLONG_MIN stands for "no time", so a good sample that loses its time stamp differs from a
      // golden one that had it.
      m_keptStart = timed ? start : LLONG_MIN;
      m_keptReady = true;
      SetEvent(m_arrived);
    }
    return S_OK;
  }

  // Must be called before the good sample is sent, since delivery may happen inside the send
  // itself. The event is not reset: a signal left from an earlier sample only costs Wait one extra
  // turn, because Wait trusts m_keptReady and not the event.
  void Arm() {
    CAutoLock lock(&m_cs);
    m_armed = true;
    m_keptReady = false;
    m_kept.clear();
  }
  // The kept sample once it arrived; false when none came within the bound.
  bool Wait(std::vector<uint8_t>* payload, REFERENCE_TIME* start) {
    // The unsigned difference of tick counts stays right across their wrap: from 0xFFFFFFF0 to
    // 0x10 is 0x20, or 32 ms.
    const DWORD began = GetTickCount();
    for (;;) {
      {
        // The lock covers only the check. Held during the wait below, it would keep Consume from
        // storing the very sample awaited.
        CAutoLock lock(&m_cs);
        if (m_keptReady) {
          *payload = m_kept;
          *start = m_keptStart;
          return true;
        }
      }
      const DWORD waited = GetTickCount() - began;
      if (waited >= kProbeWaitMs) return false;
      // Waits only for what is left of the bound, so repeated wakeups cannot stretch it.
      WaitForSingleObject(m_arrived, kProbeWaitMs - waited);
    }
  }
  // The case's own samples, held by the rig until the next probe so no other sample takes their address.
  void AddForeign(IMediaSample* sample) {
    CAutoLock lock(&m_cs);
    m_foreign.push_back(sample);
  }
  void ClearForeign() {
    CAutoLock lock(&m_cs);
    m_foreign.clear();
  }
  uint64_t PassedOn() {
    CAutoLock lock(&m_cs);
    return m_passedOn;
  }
  // Reading resets the count, so each overlong sample is reported by one probe only; PassedOn
  // keeps adding up for the whole run.
  uint64_t TakeOverlong() {
    CAutoLock lock(&m_cs);
    const uint64_t n = m_overlong;
    m_overlong = 0;
    return n;
  }

 private:
  CCritSec m_cs;  // guards the members below; innermost
  uint64_t m_overlong MIVO_GUARDED_BY(m_cs) = 0;
  uint64_t m_passedOn MIVO_GUARDED_BY(m_cs) = 0;
  // Addresses for comparison only, without references; the rig's m_held keeps the samples alive
  // while they are listed.
  std::vector<IMediaSample*> m_foreign MIVO_GUARDED_BY(m_cs);
  bool m_armed MIVO_GUARDED_BY(m_cs) = false;
  bool m_keptReady MIVO_GUARDED_BY(m_cs) = false;
  std::vector<uint8_t> m_kept MIVO_GUARDED_BY(m_cs);
  REFERENCE_TIME m_keptStart MIVO_GUARDED_BY(m_cs) = 0;
  HANDLE m_arrived;  // auto-reset, set when the kept sample arrives
};

namespace {

// For the spare chain's sink: connection cases pause and stop the filter but send no sample.
class NullConsumer final : public mivo::SinkConsumer {
 public:
  HRESULT Consume(IMediaSample*, std::string*) override { return S_OK; }
};

// Also the list of acceptable answers: Note turns every code that yields null here into a finding,
// so adding a case widens what the run tolerates.
const char* KnownHrName(HRESULT hr) {
  switch (hr) {
    case S_OK:
      return "S_OK";
    case S_FALSE:
      return "S_FALSE";
    case VFW_S_NO_STOP_TIME:
      return "VFW_S_NO_STOP_TIME";
    case E_POINTER:
      return "E_POINTER";
    case E_INVALIDARG:
      return "E_INVALIDARG";
    case E_OUTOFMEMORY:
      return "E_OUTOFMEMORY";
    case E_UNEXPECTED:
      return "E_UNEXPECTED";
    case E_FAIL:
      return "E_FAIL";
    case E_NOTIMPL:
      return "E_NOTIMPL";
    case VFW_E_TYPE_NOT_ACCEPTED:
      return "VFW_E_TYPE_NOT_ACCEPTED";
    case VFW_E_INVALIDMEDIATYPE:
      return "VFW_E_INVALIDMEDIATYPE";
    case VFW_E_ALREADY_CONNECTED:
      return "VFW_E_ALREADY_CONNECTED";
    case VFW_E_NOT_CONNECTED:
      return "VFW_E_NOT_CONNECTED";
    case VFW_E_NO_ACCEPTABLE_TYPES:
      return "VFW_E_NO_ACCEPTABLE_TYPES";
    case VFW_E_SAMPLE_TIME_NOT_SET:
      return "VFW_E_SAMPLE_TIME_NOT_SET";
    case VFW_E_BUFFER_OVERFLOW:
      return "VFW_E_BUFFER_OVERFLOW";
    case VFW_E_WRONG_STATE:
      return "VFW_E_WRONG_STATE";
    case VFW_E_RUNTIME_ERROR:
      return "VFW_E_RUNTIME_ERROR";
    case VFW_E_NOT_COMMITTED:
      return "VFW_E_NOT_COMMITTED";
    case VFW_E_SIZENOTSET:
      return "VFW_E_SIZENOTSET";
    case VFW_E_BADALIGN:
      return "VFW_E_BADALIGN";
    default:
      return nullptr;
  }
}

// A family without subtypes falls back to the good type's subtype and draws nothing from the
// generator.
GUID PickSubtype(HostileRng& rng, const TypeFamily& family) {
  return family.subtypes.empty() ? family.good.subtype
                                 : family.subtypes[rng.Below(static_cast<uint32_t>(family.subtypes.size()))];
}

// A type the filter may well accept, for a picture or a rate other than the connection's: a
// header whose picture is larger than the sample that carries it is the usual lie.
CMediaType PlausibleType(HostileRng& rng, const TypeFamily& family) {
  if (family.video) {
    // The sides are drawn independently, so shapes such as 1920 x 2 occur. In YUY2, 1920 x 1920
    // needs 7,372,800 bytes, while the good sample holds 6144.
    static const int kSides[] = {2, 4, 16, 64, 176, 320, 322, 640, 1920};
    const int w = rng.Pick(kSides), h = rng.Pick(kSides);
    const GUID subtype = PickSubtype(rng, family);
    CMediaType mt = VideoType(subtype, w, h, 333333);
    // A negative biHeight is the bitmap header's mark for a top-down picture; code that multiplies
    // by it unchecked gets a negative size.
    if (rng.Chance(30)) reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biHeight = -h;
    return mt;
  }
  static const int kRates[] = {8000, 22050, 44100, 48000, 96000};
  return PcmType(rng.Pick(kRates), 1 + static_cast<int>(rng.Below(2)), 16);
}

// Picks the length a sample claims for a buffer of the given size. Three draws in eight claim
// exactly the size; the others may be negative, too long, one short, the good length or anything
// from 0 to the size.
long PickLength(HostileRng& rng, long size, long good) {
  static const long kOdd[] = {0, -1, -2, LONG_MIN, LONG_MAX, 1, 2, 3};
  switch (rng.Below(8)) {
    case 0:
      return rng.Pick(kOdd);
    case 1:
      return size + 1 + static_cast<long>(rng.Below(4096));
    case 2:
      // For an empty buffer this is -1, one more negative claim.
      return size - 1;
    case 3:
      return good;
    case 4:
      return static_cast<long>(rng.Below(static_cast<uint32_t>(size) + 1));
    default:
      return size;
  }
}

// Fills in the time stamps: two draws in six give an ordinary interval, the rest reversed, extreme
// or zero-length ones. Separately, one sample in ten has no time and one in ten no stop time.
void PickTimes(HostileRng& rng, REFERENCE_TIME duration, HostileSampleSpec* s) {
  static const REFERENCE_TIME kLimits[] = {
      0, 1, -1, LLONG_MAX, LLONG_MIN, LLONG_MAX - 1, LLONG_MIN + 1, -10000000, 10000000000000LL};
  // At most 63 durations in: for audio 6,300,000 units of 100 ns, or 0.63 s.
  const REFERENCE_TIME base = static_cast<REFERENCE_TIME>(rng.Below(64)) * duration;
  s->hasTime = !rng.Chance(10);
  s->hasStop = !rng.Chance(10);
  switch (rng.Below(6)) {
    case 0:  // reversed
      s->start = base + duration;
      s->stop = base;
      break;
    case 1:
      s->start = rng.Pick(kLimits);
      s->stop = rng.Pick(kLimits);
      break;
    case 2:
      s->start = rng.Pick(kLimits);
      s->stop = s->start + duration;  // may wrap: the sample's own arithmetic, not ours
      break;
    case 3:
      s->start = s->stop = base;
      break;
    default:
      s->start = base;
      s->stop = base + duration;
      break;
  }
}

// The same length and seed give the same bytes, which lets Start rebuild the good payload instead
// of storing it. n must not be negative, as it becomes an unsigned size.
std::vector<uint8_t> Bytes(long n, uint32_t seed) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    // Takes bits 23 to 30, because the low bits of such a generator repeat after very few steps.
    b = static_cast<uint8_t>(x >> 23);
  }
  return v;
}

// SendGood and the expected output in Start must build their payload from the same seed, or the
// comparison there fails.
constexpr uint32_t kGoodSeed = 0x600d;

}  // namespace

std::vector<uint8_t> Unchanged(const std::vector<uint8_t>& in) { return in; }

std::string HrName(HRESULT hr) {
  if (const char* name = KnownHrName(hr)) return name;
  char text[16];
  snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// Adds the other tally to this one; a kind or code not seen here yet starts from zero.
void HostileTally::Merge(const HostileTally& other) {
  for (const auto& kind : other.results)
    for (const auto& r : kind.second) results[kind.first][r.first] += r.second;
  cases += other.cases;
  probes += other.probes;
  passedOn += other.passedOn;
  findings.insert(findings.end(), other.findings.begin(), other.findings.end());
}

const std::vector<HostileFilter>& HostileFilters() {
  // Built once, at the first call. FindHostileFilter hands out pointers into this vector, so it
  // must not change afterwards.
  static const std::vector<HostileFilter> filters = [] {
    const CMediaType audio = PcmType(44100, 2, 16);
    const CMediaType video = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 333333);
    std::vector<HostileFilter> filters;
    for (const mivo::FilterDescription* record : kFilterProfiles) {
      // Every medium other than Wave is driven as video.
      const bool wave = record->medium == mivo::TestMedium::Wave;
      const CMediaType& good = wave ? audio : video;
      HostileFilter f = {record->suiteName, record->clsid, {good, {good.subtype}, !wave}, 0, 0, nullptr};
      f.goodBytes = wave ? 1764 : 64 * 48 * 2;  // 10 ms of 44.1 kHz stereo; one 64 x 48 YUY2 frame
      // In units of 100 ns: 10 ms of audio, or one frame at about 30 a second.
      f.duration = wave ? 100000 : 333333;
      for (const HostileOwn& o : HostileOwnRows()) {
        // Compares the class ids by value. A matching row replaces the subtypes and the expected
        // output, but the good type stays the medium's own.
        if (*o.clsid != *record->clsid) continue;
        f.family.subtypes = o.subtypes;
        f.expected = o.expected;
      }
      filters.push_back(f);
    }
    return filters;
  }();
  return filters;
}

const HostileFilter* FindHostileFilter(const std::string& name) {
  for (const HostileFilter& f : HostileFilters())
    if (name == f.name) return &f;
  return nullptr;
}

HostileRig::HostileRig(const HostileFilter& filter, uint64_t seed, StepWatchdog* watchdog)
    : m_filter(filter), m_seed(seed), m_watchdog(watchdog) {}

HostileRig::~HostileRig() { Stop(); }

// Sends the same bytes with the same flags and type each time, so that outputs before and after
// the cases can be compared.
HRESULT HostileRig::SendGood(REFERENCE_TIME start) {
  SampleSpec spec;
  spec.payload = Bytes(m_filter.goodBytes, kGoodSeed);
  spec.start = start;
  spec.stop = start + m_filter.duration;
  spec.discontinuity = true;
  // A type attached by a case applies from its sample on: the good sample brings the stream's back.
  spec.attachedType = &m_filter.family.good;
  return m_source->Send(spec);
}

// On failure it sets the error and returns false, leaving what was already created to Stop, which
// the destructor calls.
bool HostileRig::Start(std::string* error) {
  const CMediaType& good = m_filter.family.good;
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                m_graph.ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr)) hr = m_graph.As(IID_IMediaControl, &m_control);
  if (SUCCEEDED(hr)) hr = m_graph.As(IID_IMediaEvent, &m_events);
  // The comma expression stores the message, then yields false as the return value; the checks
  // below use the same form.
  if (FAILED(hr)) return *error = "no filter graph: " + HrName(hr), false;
  m_source = ComPtr<CTestSource>::Adopt(CTestSource::Create(good, 4, m_filter.goodBytes));
  auto recorder = std::make_unique<ProbeRecorder>();
  // Taken before ownership moves into the sink; the raw pointer is valid only while the sink
  // lives.
  m_recorder = recorder.get();
  m_sink = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(L"hostile sink", mivo::SinkKind::Probe, std::move(recorder)));
  hr = CreateBesideExe(*m_filter.clsid, IID_IBaseFilter, m_under.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return *error = "cannot create the filter: " + HrName(hr), false;
  ComPtr<IMediaFilter> media;
  if (SUCCEEDED(m_graph.As(IID_IMediaFilter, &media)))
    media->SetSyncSource(nullptr);  // no clock: samples are never late
  hr = m_graph->AddFilter(m_source->Filter(), L"source");
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_under.Get(), L"under test");
  if (SUCCEEDED(hr)) hr = m_graph->AddFilter(m_sink->Filter(), L"sink");
  m_input = FindPin(m_under.Get(), PINDIR_INPUT, true);
  m_output = FindPin(m_under.Get(), PINDIR_OUTPUT, true);
  if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(m_source->OutputPin(), m_input.Get(), &good);
  // With no type given, the two pins settle on one themselves, starting from the good type already
  // connected at the input.
  if (SUCCEEDED(hr)) hr = m_graph->ConnectDirect(m_output.Get(), m_sink->InputPin(), nullptr);
  if (SUCCEEDED(hr)) hr = m_input.As(IID_IMemInputPin, &m_memInput);
  if (FAILED(hr)) return *error = "cannot connect the chain: " + HrName(hr), false;
  hr = m_control->Run();
  if (FAILED(hr)) return *error = "cannot run: " + HrName(hr), false;
  // Set before the golden sample is tried, so that Stop also halts the graph when one of the steps
  // below fails.
  m_running = true;

  m_recorder->Arm();
  hr = SendGood(0);
  // Any code but S_OK counts as a refusal, even a success code such as S_FALSE. When only the wait
  // ran out, the message shows S_OK.
  if (hr != S_OK || !m_recorder->Wait(&m_golden, &m_goldenStart))
    return *error = "the good sample does not come through at the start: " + HrName(hr), false;
  // An empty golden payload would let a filter that puts out nothing pass every later probe.
  if (m_golden.empty()) return *error = "the good sample comes out empty", false;
  if (m_filter.expected && m_golden != m_filter.expected(Bytes(m_filter.goodBytes, kGoodSeed)))
    return *error = "the good sample does not come out as it must", false;

  // A second instance, outside the graph, lets Connect make and break connections while the main
  // chain keeps running.
  hr = CreateBesideExe(*m_filter.clsid, IID_IBaseFilter, m_spare.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return *error = "cannot create the spare filter: " + HrName(hr), false;
  m_spareSource = ComPtr<CTestSource>::Adopt(CTestSource::Create(good, 2, m_filter.goodBytes));
  m_spareSink = ComPtr<mivo::CSinkFilter>::Adopt(
      mivo::CSinkFilter::Create(L"spare sink", mivo::SinkKind::Probe, std::make_unique<NullConsumer>()));
  m_spareInput = FindPin(m_spare.Get(), PINDIR_INPUT, true);
  m_spareOutput = FindPin(m_spare.Get(), PINDIR_OUTPUT, true);
  // Connect uses both pins without checking them, so they must exist before the first case.
  if (!m_spareInput || !m_spareOutput) return *error = "the spare filter has no pins", false;
  return true;
}

// Prints at once and flushes, so the line survives if a later case ends the process. For a probe
// the index marks where the probe ran, not which case of the batch was to blame.
void HostileRig::Finding(HostileTally* tally, uint64_t index, const std::string& what) {
  char where[96];
  snprintf(where, sizeof(where), "%s seed=%llu case=%llu: ", m_filter.name, static_cast<unsigned long long>(m_seed),
           static_cast<unsigned long long>(index));
  tally->findings.push_back(where + what);
  fprintf(stderr, "FINDING %s%s\n", where, what.c_str());
  fflush(stderr);
}

// Every answer must be one a DirectShow contract names; anything else is a finding.
void HostileRig::Note(HostileTally* tally, const std::string& kind, HRESULT hr, uint64_t index) {
  // Counted before the check, so an unknown code appears in the results as well as in the
  // findings.
  tally->results[kind][hr]++;
  if (!KnownHrName(hr)) Finding(tally, index, kind + " answered " + HrName(hr));
}

// Builds one hostile sample and hands it straight to the input pin, bypassing the source. Half the
// buffers have the good size; the others are tiny, slightly short or up to three times as large.
HRESULT HostileRig::Receive(HostileRng& rng, bool typed, uint64_t index, HostileTally* tally) {
  static const long kSizes[] = {0, 1, 2, 3, 4, 7, 64, 4095, 4096, 4097};
  const long good = m_filter.goodBytes;
  HostileSampleSpec spec;
  switch (rng.Below(6)) {
    case 0:
      spec.bufferSize = rng.Pick(kSizes);
      break;
    case 1:
      // From 1 to 64 bytes short: 1763 down to 1700 for audio.
      spec.bufferSize = good - 1 - static_cast<long>(rng.Below(64));
      break;
    case 2:
      spec.bufferSize = static_cast<long>(rng.Below(static_cast<uint32_t>(good) * 3));
      break;
    default:
      spec.bufferSize = good;
      break;
  }
  // Matters only for a good sample of fewer than 65 bytes, where the short case could go below
  // zero.
  if (spec.bufferSize < 0) spec.bufferSize = 0;
  spec.actualLength = PickLength(rng, spec.bufferSize, good);
  PickTimes(rng, m_filter.duration, &spec);
  const DWORD splice = AM_SAMPLE_SPLICEPOINT, preroll = AM_SAMPLE_PREROLL, gap = AM_SAMPLE_DATADISCONTINUITY;
  spec.flags = (rng.Chance(50) ? splice : 0) | (rng.Chance(30) ? preroll : 0) | (rng.Chance(30) ? gap : 0);
  static const DWORD kStreams[] = {AM_STREAM_MEDIA, AM_STREAM_MEDIA, AM_STREAM_MEDIA, AM_STREAM_CONTROL, 2,
                                   0xFFFFFFFFu};
  // Half of the kStreams entries are the media stream, so about 5 in 100 samples carry another id.
  spec.streamId = rng.Chance(90) ? static_cast<DWORD>(AM_STREAM_MEDIA) : rng.Pick(kStreams);
  // Declared outside the branch because the spec keeps only its address, which must stay valid
  // until the sample is created.
  CMediaType attached;
  if (typed) {
    attached = rng.Chance(50) ? PlausibleType(rng, m_filter.family) : HostileType(rng, m_filter.family);
    spec.attachedType = &attached;
  }
  ComPtr<IMediaSample> sample = ComPtr<IMediaSample>::Adopt(CreateHostileSample(spec, static_cast<uint32_t>(index)));
  // A sample that cannot be created is counted under its own kind; E_OUTOFMEMORY is a known code,
  // so this is no finding.
  if (!sample) {
    Note(tally, "sample-unavailable", E_OUTOFMEMORY, index);
    return E_OUTOFMEMORY;
  }
  // Listed before Receive, since the filter may pass the sample on to the sink before that call
  // returns.
  m_recorder->AddForeign(sample.Get());
  m_held.push_back(sample);
  const HRESULT hr = m_memInput->Receive(sample.Get());
  Note(tally, typed ? "receive-typed" : "receive", hr, index);
  return hr;
}

// Tries one type on the spare filter, going on to the output, pause and stop only as far as each
// step allows, and leaves all pins disconnected for the next case.
void HostileRig::Connect(HostileRng& rng, uint64_t index, HostileTally* tally) {
  const CMediaType type = rng.Chance(30) ? PlausibleType(rng, m_filter.family) : HostileType(rng, m_filter.family);
  m_spareSource->m_mt = type;
  HRESULT hr;
  if (rng.Chance(30)) {
    // An upstream pin that never announces its allocator (as the platform's Sample Grabber):
    // the filter sizes its pool from the type alone.
    hr = m_spareInput->ReceiveConnection(m_spareSource->OutputPin(), &type);
    Note(tally, "receive-connection", hr, index);
  } else {
    hr = m_spareSource->OutputPin()->Connect(m_spareInput.Get(), &type);
    Note(tally, "connect-input", hr, index);
  }
  if (SUCCEEDED(hr)) {
    hr = m_spareOutput->Connect(m_spareSink->InputPin(), nullptr);
    Note(tally, "connect-output", hr, index);
    if (SUCCEEDED(hr)) {
      // Pausing commits the allocators and starts the streaming state the type sized.
      hr = m_spare->Pause();
      Note(tally, "pause", hr, index);
      // Stops even after a failed pause, because pins refuse to disconnect from a filter that is
      // not stopped.
      hr = m_spare->Stop();
      Note(tally, "stop", hr, index);
    }
  }
  // Disconnect breaks only its own end, so all four pins are told. A pin that never connected
  // answers S_FALSE, which is harmless here.
  m_spareOutput->Disconnect();
  m_spareSink->InputPin()->Disconnect();
  m_spareInput->Disconnect();
  m_spareSource->OutputPin()->Disconnect();
}

// Goes to the running chain's input, with start, stop and rate drawn independently; the stop may
// precede the start and the rate may be NaN.
void HostileRig::Segment(HostileRng& rng, uint64_t index, HostileTally* tally) {
  static const REFERENCE_TIME kTimes[] = {0, -1, LLONG_MAX, LLONG_MIN, 10000000, -10000000};
  static const double kRates[] = {1.0,
                                  0.0,
                                  -1.0,
                                  2.0,
                                  1e-300,
                                  1e300,
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
  const HRESULT hr = m_input->NewSegment(rng.Pick(kTimes), rng.Pick(kTimes), rng.Pick(kRates));
  Note(tally, "new-segment", hr, index);
}

void HostileRig::RunCase(uint64_t index, HostileTally* tally) {
  // A new generator per case makes its draws depend on the seed and index alone, so a run can
  // begin at any case and draw the same input.
  HostileRng rng(m_seed, index);
  const uint32_t kind = rng.Below(100);
  tally->cases++;
  // Out of 100 cases: 55 plain samples, 15 with a type attached, 8 input and 5 output type
  // queries, 14 connections and 3 segments.
  if (kind < 55) {
    Receive(rng, false, index, tally);
  } else if (kind < 70) {
    Receive(rng, true, index, tally);
  } else if (kind < 78) {
    const CMediaType type = rng.Chance(30) ? PlausibleType(rng, m_filter.family) : HostileType(rng, m_filter.family);
    Note(tally, "query-accept-input", m_input->QueryAccept(&type), index);
  } else if (kind < 83) {
    const CMediaType type = HostileType(rng, m_filter.family);
    Note(tally, "query-accept-output", m_output->QueryAccept(&type), index);
  } else if (kind < 97) {
    Connect(rng, index, tally);
  } else {
    Segment(rng, index, tally);
  }
}

// Returns false when the chain no longer streams as it did at the start. Overlong samples are a
// finding too, but do not end the probe.
bool HostileRig::Probe(uint64_t afterIndex, HostileTally* tally) {
  tally->probes++;
  if (const uint64_t overlong = m_recorder->TakeOverlong())
    Finding(tally, afterIndex, std::to_string(overlong) + " delivered samples claim more than their buffer");
  HRESULT hr = m_source->SendBeginFlush();
  if (SUCCEEDED(hr)) hr = m_source->SendEndFlush();
  if (FAILED(hr)) {
    Finding(tally, afterIndex, "the flush failed: " + HrName(hr));
    return false;
  }
  // Every sample of the batch has left the filter once the flush has ended.
  m_recorder->ClearForeign();
  // Released only after the recorder has forgotten their addresses; otherwise a new sample at a
  // reused address would be taken for a case's own.
  m_held.clear();
  // The graph's notifications (EC_ERRORABORT of a refused type, quality changes) are not kept.
  DropGraphEvents(m_events.Get());

  // Armed only after the flush, so that no leftover output of the batch is kept as the good
  // sample.
  m_recorder->Arm();
  // The same start time as in Start, since the output's start is compared with the golden one as
  // well as its bytes.
  hr = SendGood(0);
  std::vector<uint8_t> payload;
  REFERENCE_TIME start = 0;
  if (hr != S_OK) {
    Finding(tally, afterIndex, "the good sample after the cases was refused: " + HrName(hr));
    return false;
  }
  if (!m_recorder->Wait(&payload, &start)) {
    Finding(tally, afterIndex, "the good sample after the cases did not arrive within 10 s");
    return false;
  }
  if (payload != m_golden || start != m_goldenStart) {
    Finding(tally, afterIndex, "the good sample after the cases arrived changed");
    return false;
  }
  return true;
}

// Can be called again, as the destructor does: pointers already released are skipped, and the
// passed-on count survives because it is read only while a recorder exists.
void HostileRig::Stop() {
  // The graph stops first, so that streaming has ended before samples, pins and filters are
  // released.
  if (m_running && m_control) m_control->Stop();
  m_running = false;
  if (m_recorder) m_passedOnAtStop = m_recorder->PassedOn();
  if (m_recorder) m_recorder->ClearForeign();
  m_held.clear();
  // References to pins go before the filters: one left over would keep its filter alive and the
  // library from unloading.
  m_memInput.Reset();
  m_input.Reset();
  m_output.Reset();
  if (m_graph) {
    if (m_sink) m_graph->RemoveFilter(m_sink->Filter());
    if (m_under) m_graph->RemoveFilter(m_under.Get());
    if (m_source) m_graph->RemoveFilter(m_source->Filter());
  }
  m_events.Reset();
  m_control.Reset();
  m_graph.Reset();
  m_spareInput.Reset();
  m_spareOutput.Reset();
  m_spare.Reset();
  m_under.Reset();
  m_sink.Reset();
  // The sink owned the recorder, so the raw pointer must not outlive the release above.
  m_recorder = nullptr;
  m_spareSink.Reset();
  m_source.Reset();
  m_spareSource.Reset();
}

}  // namespace mivo_test
