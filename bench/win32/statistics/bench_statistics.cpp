// The cost of IMivoStatistics. In the platform's graph manager: each filter between our source
// and a sink that only counts, timed per input sample, once as built and once while another
// thread reads all its counters at 100 Hz (rounds interleaved, the best of each). Alone: the
// counting calls a sample costs (CStreamStatistics, one SnapshotCell update each) and a read,
// per call, so their share of a sample's time in the graph can be read off. One run, one table.
#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstring>
#include <vector>

#include <mivo/imivostatistics.h>

#include <filter_profiles.h>

#include "counting_sink.h"
#include "media_types.h"
#include "mivo_module.h"
#include "statistics_case.h"
#include "stream_statistics.h"
#include "test_source.h"

using namespace mivo_test;

namespace {

double Now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// Reads a filter's counters every 10 ms until stopped; keeps the count and the slowest read.
// Without a filter it only wakes as often, which shows what the waking itself costs.
class CounterReader {
 public:
  explicit CounterReader(IMivoStatistics* statistics) : m_pStatistics(statistics) {
    m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  }
  ~CounterReader() { Stop(); }
  void Stop() {
    if (!m_hThread) return;
    SetEvent(m_hStop);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    CloseHandle(m_hStop);
    m_hThread = nullptr;
  }
  long reads = 0;
  double slowest = 0;

 private:
  static DWORD WINAPI ThreadProc(void* self) {
    auto* r = static_cast<CounterReader*>(self);
    do {
      if (!r->m_pStatistics) continue;
      MIVO_STATISTICS s = {};
      s.cbSize = sizeof s;
      const double t0 = Now();
      r->m_pStatistics->GetStatistics(&s);
      r->slowest = std::max(r->slowest, Now() - t0);
      ++r->reads;
    } while (WaitForSingleObject(r->m_hStop, 10) == WAIT_TIMEOUT);
    return 0;
  }
  IMivoStatistics* m_pStatistics;
  HANDLE m_hStop;
  HANDLE m_hThread;
};

using FilterCase = StatisticsCase;

// Every filter's case, its own or its medium's, in the class table's order.
std::vector<FilterCase> FilterCases() {
  std::vector<FilterCase> cases;
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    const bool video = record->medium == mivo::TestMedium::AviYuy2;
    const char* input = video ? "320x240 YUY2 30 fps" : "40 ms 44.1 kHz stereo";
    FilterCase c = {record->shortName, record->clsid, video, input, video ? 1250 : 1500, nullptr};
    for (const StatisticsCase& own : StatisticsCaseRows()) {
      if (*own.clsid == *record->clsid) c = own;
    }
    cases.push_back(c);
  }
  return cases;
}

constexpr REFERENCE_TIME kBlock = 400000;
constexpr REFERENCE_TIME k30fps = 333333;

// Seconds per input sample from the first send to end of stream at the sink; -1 on a failure.
enum class Beside { Nothing, Waker, Reader };

double GraphSecondsPerSample(const FilterCase& c, Beside beside, long* reads, double* slowestRead) {
  CMediaType type = c.video ? VideoType(MEDIASUBTYPE_YUY2, 320, 240, k30fps) : PcmType(44100, 2);
  std::vector<uint8_t> payload(c.video ? 320 * 240 * 2 : 1764 * 4);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + i / 640);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, static_cast<long>(payload.size())));
  ComPtr<CCountingSink> sink(new CCountingSink());
  ComPtr<IBaseFilter> filter;
  if (FAILED(CreateBesideExe(*c.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()))) return -1;
  ComPtr<IMivoStatistics> statistics;
  if (FAILED(filter.As(IID_IMivoStatistics, &statistics))) return -1;
  if (c.configure) c.configure(filter);
  Graph graph;
  double result = -1;
  if (graph.Create() == S_OK && graph.AddChain(source.Get(), filter.Get(), L"filter", sink.Get(), &type) == S_OK &&
      graph.control->Run() == S_OK) {
    std::unique_ptr<CounterReader> reader(
        beside == Beside::Nothing ? nullptr : new CounterReader(beside == Beside::Reader ? statistics.Get() : nullptr));
    const int count = c.samples;
    const REFERENCE_TIME step = c.video ? k30fps : kBlock;
    SampleSpec spec;
    spec.payload = payload;
    const double t0 = Now();
    for (int k = 0; k < count; ++k) {
      spec.start = k * step;
      spec.stop = spec.start + step;
      source->Send(spec);
    }
    source->SendEndOfStream();
    if (WaitForSingleObject(sink->m_hDone, 60000) == WAIT_OBJECT_0) result = (Now() - t0) / count;
    if (beside == Beside::Reader) {
      reader->Stop();
      *reads = reader->reads;
      *slowestRead = reader->slowest;
    }
    graph.control->Stop();
  }
  graph.Release();
  return result;
}

// The least disturbed round: on a shared machine the others carry other programs' load.
double Best(const std::vector<double>& v) {
  double best = -1;
  for (double x : v)
    if (x > 0 && (best < 0 || x < best)) best = x;
  return best;
}

// Nanoseconds per call of step, the best of three passes of n calls.
template <typename Step>
double NanosecondsPerCall(long n, Step&& step) {
  double best = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const double t0 = Now();
    for (long i = 0; i < n; ++i) step(i);
    best = std::min(best, (Now() - t0) / n * 1e9);
  }
  return best;
}

// A reader that never pauses, the worst case for the writer's cache line.
struct BusyReader {
  explicit BusyReader(const CStreamStatistics* s) : statistics(s) {
    thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
  }
  ~BusyReader() {
    stop = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  static DWORD WINAPI ThreadProc(void* self) {
    auto* r = static_cast<BusyReader*>(self);
    while (!r->stop) r->reads += r->statistics->Snapshot().stream.samplesIn >= 0;
    return 0;
  }
  const CStreamStatistics* statistics;
  volatile bool stop = false;
  volatile long reads = 0;
  HANDLE thread;
};

struct MicroRow {
  const char* call;
  double ns;
};

std::vector<MicroRow> CountingCalls() {
  constexpr long kCalls = 2000000;
  CStreamStatistics statistics(MIVO_PART_PACER);
  AM_SAMPLE2_PROPERTIES props = {};
  props.cbData = sizeof props;
  props.dwSampleFlags = AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID | AM_SAMPLE_SPLICEPOINT;
  props.lActual = props.cbBuffer = 7056;
  // A real platform sample for Delivered, which asks it for its length and times.
  ComPtr<IMemAllocator> allocator;
  ComPtr<IMediaSample> sample;
  CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                   allocator.ReleaseAndGetVoidAddress());
  ALLOCATOR_PROPERTIES want = {1, 7056, 1, 0}, got = {};
  if (allocator) {
    allocator->SetProperties(&want, &got);
    allocator->Commit();
    allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
  }
  std::vector<MicroRow> rows;
  rows.push_back({"Received", NanosecondsPerCall(kCalls, [&](long i) {
                    props.tStart = i;
                    statistics.Received(props);
                  })});
  if (sample) {
    sample->SetActualDataLength(7056);
    REFERENCE_TIME start = 0, stop = 400000;
    sample->SetTime(&start, &stop);
    rows.push_back({"Delivered (asks the sample for its length and times)",
                    NanosecondsPerCall(kCalls, [&](long) { statistics.Delivered(sample.Get()); })});
  }
  rows.push_back({"CountPacing", NanosecondsPerCall(kCalls, [&](long i) { statistics.CountPacing(i & 1, 0.25); })});
  rows.push_back({"Update (one filter counter)", NanosecondsPerCall(kCalls, [&](long) {
                    statistics.Update([](MIVO_STATISTICS& s) { ++s.audioResample.outputFrames; });
                  })});
  volatile LONGLONG seen = 0;
  rows.push_back({"MonotonicTime100ns (twice per buffer wait timed)",
                  NanosecondsPerCall(kCalls, [&](long) { seen += MonotonicTime100ns(); })});
  rows.push_back({"Snapshot (a whole read)",
                  NanosecondsPerCall(kCalls, [&](long) { seen += statistics.Snapshot().stream.samplesIn; })});
  {
    BusyReader reader(&statistics);
    rows.push_back({"Received, another thread reading without pause", NanosecondsPerCall(kCalls, [&](long i) {
                      props.tStart = i;
                      statistics.Received(props);
                    })});
  }
  sample.Reset();
  if (allocator) allocator->Decommit();
  return rows;
}

}  // namespace

// Optional argument: the one filter to measure (its name as in the table).
int main(int argc, char** argv) {
  ComInit com;
  constexpr int kRounds = 15;
  const Beside kBeside[3] = {Beside::Nothing, Beside::Waker, Beside::Reader};
  printf("%-18s %-48s %10s %10s %10s %7s %7s %7s\n", "filter", "input", "us/sample", "+waker", "+reader", "ratio",
         "reads", "slowest");
  for (const FilterCase& c : FilterCases()) {
    if (argc > 1 && _stricmp(argv[1], c.name) != 0) continue;
    long reads = 0;
    double slowest = 0;
    GraphSecondsPerSample(c, Beside::Nothing, &reads, &slowest);  // warm-up: module load, first allocations
    std::vector<double> times[3];
    long totalReads = 0;
    double slowestRead = 0;
    for (int round = 0; round < kRounds; ++round) {
      // The order turns each round, so a drift in the machine's load falls on all three alike.
      for (int i = 0; i < 3; ++i) {
        const int v = (round + i) % 3;
        times[v].push_back(GraphSecondsPerSample(c, kBeside[v], &reads, &slowest));
        if (kBeside[v] == Beside::Reader) {
          totalReads += reads;
          slowestRead = std::max(slowestRead, slowest);
        }
      }
    }
    const double plain = Best(times[0]), waker = Best(times[1]), read = Best(times[2]);
    printf("%-18s %-48s %10.2f %10.2f %10.2f %7.3f %7ld %7.1f\n", c.name, c.input, plain * 1e6, waker * 1e6, read * 1e6,
           read / plain, totalReads / kRounds, slowestRead * 1e6);
  }
  printf("\n%-56s %10s\n", "counting call", "ns/call");
  for (const MicroRow& r : CountingCalls()) printf("%-56s %10.1f\n", r.call, r.ns);
  return 0;
}
