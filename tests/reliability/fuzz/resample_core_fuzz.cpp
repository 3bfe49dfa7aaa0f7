// The polyphase core: creation with any arguments, then a stream of runs and compensations
// with random block and destination sizes. Every instruction-set variant the CPU offers runs
// the same stream as the reference and must give the same outputs and state, bit for bit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_signal.h"
#include "resample2.h"
#include "resample_alloc.h"
#include "resample_kernels.h"

namespace mivo_test {
namespace {

// Banks above this many coefficients take milliseconds of trigonometry to build; creation is
// not tried there (the unit tests cover the largest banks).
constexpr double kBankBudget = 1 << 12;
constexpr double kMaxBankEntries = 1 << 24;
// Outputs times taps per run, so that no input runs for long.
constexpr int kWorkBudget = 1 << 15;

struct Args {
  int out_rate, in_rate, filter_size, phase_bits;
  double cutoff;
};

// Creation's documented refusals, and the bank size when it accepts.
bool Acceptable(const Args& a, double* entries) {
  if (a.out_rate <= 0 || a.in_rate <= 0 || a.filter_size <= 0 || a.phase_bits < 0 || a.phase_bits > 30) return false;
  if (!(a.cutoff > 0.0) || !std::isfinite(a.cutoff)) return false;
  if ((int64_t{a.in_rate} << a.phase_bits) > INT32_MAX) return false;
  double factor = a.out_rate * a.cutoff / a.in_rate;
  if (factor > 1.0) factor = 1.0;
  *entries = std::ceil(a.filter_size / factor) * static_cast<double>(int64_t{1} << a.phase_bits);
  return *entries <= kMaxBankEntries;
}

Args ConsumeArgs(FuzzedDataProvider& in) {
  Args a;
  a.out_rate = ConsumeMostlyIn(in, 1, 200000);
  a.in_rate = ConsumeMostlyIn(in, 1, 200000);
  a.filter_size = ConsumeMostlyIn(in, 1, 48);
  a.phase_bits = ConsumeMostlyIn(in, 0, 6);
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      a.cutoff = in.ConsumeFloatingPoint<double>();
      break;
    case 1:
      a.cutoff = in.PickValueInArray<double>({0.0, -1.0, 1e-300, NAN, INFINITY, 2.0, 0.5});
      break;
    default:
      a.cutoff = in.ConsumeFloatingPointInRange(0.5, 1.0);
      break;
  }
  return a;
}

struct State {
  int32_t position, fraction, step, compensation_distance;
  bool operator==(const State& o) const {
    return position == o.position && fraction == o.fraction && step == o.step &&
           compensation_distance == o.compensation_distance;
  }
};
State StateOf(const PolyphaseResampler* c) { return {c->position, c->fraction, c->step, c->compensation_distance}; }

// One core per variant; index 0 runs the plain reference.
struct Lane {
  ResampleIsa isa;
  PolyphaseResampler* core;
};

int RunLane(const Lane& lane, int16_t* dst, const int16_t* src, int* consumed, int src_size, int dst_size,
            bool update) {
  if (lane.isa == ResampleIsa::Reference)
    return polyphase_run_reference(lane.core, dst, src, consumed, src_size, dst_size, update);
  resample_set_isa(lane.isa);
  return polyphase_run(lane.core, dst, src, consumed, src_size, dst_size, update);
}

// Creation under an allocation failure at each of its first few allocations: null, nothing
// leaked (the leak checker sees the rest).
void CheckAllocationFailure(const Args& a, int successes) {
  resample_fail_allocation_after(successes);
  PolyphaseResampler* core = polyphase_init(a.out_rate, a.in_rate, a.filter_size, a.phase_bits, a.cutoff);
  resample_fail_allocation_after(-1);
  // Creation allocates the core, the bank and the scratch table, in that order.
  if (successes < 3) FUZZ_CHECK(core == nullptr, "allocation %d failed, creation still succeeded", successes);
  polyphase_close(core);
}

void Stream(FuzzedDataProvider& in, std::vector<Lane>& lanes) {
  const int taps = lanes[0].core->taps;
  const int max_dst = kWorkBudget / taps > 1 ? kWorkBudget / taps : 1;
  std::vector<int16_t> carry;
  for (int op = 0; op < 24 && in.remaining_bytes() > 0; ++op) {
    if (in.ConsumeIntegralInRange(0, 5) == 0) {
      const int delta = ConsumeMostlyIn(in, -2000, 2000);
      const int distance = ConsumeMostlyIn(in, -1, 20000);
      for (const Lane& l : lanes) polyphase_compensate(l.core, delta, distance);
      continue;
    }
    std::vector<int16_t> src = carry;
    AppendSamples(in, &src, in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 64 : 1024));
    // An empty source is refused; so is a negative size, which is passed for an empty one.
    const int src_size = src.empty() ? in.ConsumeIntegralInRange(-2, 0) : static_cast<int>(src.size());
    const int dst_size = in.ConsumeIntegralInRange(-2, max_dst);
    const bool update = in.ConsumeIntegralInRange(0, 7) != 0;
    const size_t room = dst_size > 0 ? static_cast<size_t>(dst_size) : 0;

    const State before = StateOf(lanes[0].core);
    std::vector<int16_t> expected;
    int expected_n = 0, expected_consumed = 0;
    for (size_t i = 0; i < lanes.size(); ++i) {
      // Exact sizes: the sanitizer faults on any access past either buffer.
      std::vector<int16_t> dst(room, static_cast<int16_t>(0x5A5A + i));
      int consumed = -7;
      const int n = RunLane(lanes[i], dst.empty() ? nullptr : dst.data(), src.empty() ? nullptr : src.data(), &consumed,
                            src_size, dst_size, update);
      const char* isa = resample_isa_name(lanes[i].isa);
      FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) <= room, "%s: %d outputs for room %zu", isa, n, room);
      FUZZ_CHECK(consumed >= 0 && consumed <= (src_size > 0 ? src_size : 0), "%s: consumed %d of %d", isa, consumed,
                 src_size);
      for (size_t k = static_cast<size_t>(n); k < room; ++k)
        FUZZ_CHECK(dst[k] == static_cast<int16_t>(0x5A5A + i), "%s: output %zu written beyond the %d made", isa, k, n);
      if (!update) FUZZ_CHECK(StateOf(lanes[i].core) == before, "%s: state changed without update", isa);
      dst.resize(static_cast<size_t>(n));
      if (i == 0) {
        expected = dst;
        expected_n = n;
        expected_consumed = consumed;
        continue;
      }
      FUZZ_CHECK(n == expected_n && consumed == expected_consumed, "%s: %d outputs, %d consumed; reference %d, %d", isa,
                 n, consumed, expected_n, expected_consumed);
      FUZZ_CHECK(dst == expected, "%s: outputs differ from the reference", isa);
      FUZZ_CHECK(StateOf(lanes[i].core) == StateOf(lanes[0].core), "%s: state differs from the reference", isa);
    }
    if (update && src_size > 0) carry.assign(src.begin() + expected_consumed, src.end());
    // The caller's share of the contract: keep what was not consumed, and no more than a window
    // and a block or so.
    if (carry.size() > 8192) carry.clear();
  }
}

}  // namespace
}  // namespace mivo_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  const Args a = ConsumeArgs(in);
  double entries = 0;
  const bool acceptable = Acceptable(a, &entries);
  if (acceptable && entries > kBankBudget) return 0;

  if (in.ConsumeIntegralInRange(0, 15) == 0) {
    CheckAllocationFailure(a, in.ConsumeIntegralInRange(0, 3));
    return 0;
  }

  std::vector<Lane> lanes;
  for (ResampleIsa isa : {ResampleIsa::Reference, ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512}) {
    if (!resample_isa_supported(isa)) continue;
    PolyphaseResampler* core = polyphase_init(a.out_rate, a.in_rate, a.filter_size, a.phase_bits, a.cutoff);
    FUZZ_CHECK((core != nullptr) == acceptable, "init(%d, %d, %d, %d, %g) gave %p", a.out_rate, a.in_rate,
               a.filter_size, a.phase_bits, a.cutoff, static_cast<void*>(core));
    if (!core) return 0;
    lanes.push_back({isa, core});
  }

  // Any bank, not only one the design builds: coefficients of -32768 and rows whose sums
  // wrap the accumulator, which every variant must wrap as the reference does.
  if (in.ConsumeBool()) {
    const size_t n = static_cast<size_t>(lanes[0].core->taps) << lanes[0].core->phase_bits;
    std::vector<int16_t> bank;
    AppendSamples(in, &bank, static_cast<int>(n));
    for (const Lane& l : lanes) std::memcpy(l.core->bank, bank.data(), n * sizeof(int16_t));
  }

  Stream(in, lanes);
  for (const Lane& l : lanes) polyphase_close(l.core);
  return 0;
}
