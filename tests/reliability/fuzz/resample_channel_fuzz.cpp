// The channel layer: creation with any channel counts and rates, then blocks of random length,
// some under an allocation failure. Each stream runs once per instruction-set variant from the
// same fresh state; outputs must agree bit for bit, fill only the frames reported, and follow
// the layout table.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "channel_resampler.h"
#include "fuzz_check.h"
#include "fuzz_signal.h"
#include "resample_alloc.h"
#include "resample_kernels.h"

namespace mivo_test {
namespace {

constexpr int kMaxFrames = 1024;
constexpr int64_t kMaxOutputSamples = 1 << 20;
constexpr size_t kKeptBankBytes = size_t{256} << 20;

struct Key {
  int out_channels, in_channels, out_rate, in_rate;
  bool operator==(const Key& o) const {
    return out_channels == o.out_channels && in_channels == o.in_channels && out_rate == o.out_rate &&
           in_rate == o.in_rate;
  }
};

bool Acceptable(const Key& k) {
  if (k.in_channels < 1 || k.in_channels > 2 || k.out_channels < 1 || k.out_channels > 8) return false;
  if (k.out_rate <= 0 || k.in_rate <= 0 || k.in_rate > 2097151) return false;
  // 16 taps per unit of the downsampling factor, 1024 phases, at most 2^24 coefficients.
  return 16.0 * k.in_rate / k.out_rate <= 16384.0;
}

// A fresh layer as creation leaves it: its core's mutable fields and an empty carry.
struct Pristine {
  Key key;
  ChannelResampler* resampler;
  PolyphaseResampler core;
};

// Building a layer's bank (16 taps x 1024 phases and more) costs milliseconds; recent layers,
// up to 256 MiB of banks, are kept and put back into their created state instead. That state is the core's
// position, fraction, step and compensation and the carry's length, so a kept layer behaves
// exactly like a new one.
std::deque<Pristine>& Kept() {
  static auto* kept = new std::deque<Pristine>;  // never destroyed: still reachable at the exit's leak check
  return *kept;
}

ChannelResampler* Fresh(const Key& k) {
  for (Pristine& p : Kept()) {
    if (!(p.key == k)) continue;
    PolyphaseResampler* c = p.resampler->core;
    c->position = p.core.position;
    c->fraction = p.core.fraction;
    c->step = p.core.step;
    c->compensation_distance = p.core.compensation_distance;
    p.resampler->carry_len = 0;
    return p.resampler;
  }
  ChannelResampler* r = channel_resampler_init(k.out_channels, k.in_channels, k.out_rate, k.in_rate);
  FUZZ_CHECK((r != nullptr) == Acceptable(k), "init(%d, %d, %d, %d) gave %p", k.out_channels, k.in_channels, k.out_rate,
             k.in_rate, static_cast<void*>(r));
  if (!r) return nullptr;
  static size_t kept_bytes = 0;
  const size_t bytes = (static_cast<size_t>(r->core->taps) << r->core->phase_bits) * sizeof(int16_t);
  while (!Kept().empty() && kept_bytes + bytes > kKeptBankBytes) {
    const PolyphaseResampler* old = Kept().front().resampler->core;
    kept_bytes -= (static_cast<size_t>(old->taps) << old->phase_bits) * sizeof(int16_t);
    channel_resampler_close(Kept().front().resampler);
    Kept().pop_front();
  }
  kept_bytes += bytes;
  Kept().push_back({k, r, *r->core});
  return r;
}

int ConsumeRate(FuzzedDataProvider& in) {
  // Mostly the rates streams have; the limits and refused ones (whose large banks are slow to
  // build) and arbitrary rates less often.
  switch (in.ConsumeIntegralInRange(0, 31)) {
    case 0:
      return in.ConsumeIntegralInRange(4000, 200000);
    case 1:
    case 2:
      return in.PickValueInArray({1, 7, 2097151, 2097152, 0, -1, INT32_MAX, INT32_MIN});
    default:
      return in.PickValueInArray({8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000});
  }
}

struct Block {
  int frames;
  int fail_after;  // the allocation to fail, counted from the block's first; -1 for none
  std::vector<int16_t> input;
};

// Whether an allocation failure armed before the block fired inside it: if it had not, one of
// the next fail_after + 1 allocations fails.
bool FailureFired(int fail_after) {
  bool fired = true;
  for (int i = 0; i <= fail_after; ++i) {
    void* p = resample_alloc(1);
    if (!p) fired = false;
    resample_free(p);
  }
  resample_fail_allocation_after(-1);
  return fired;
}

void CheckLayout(const Key& k, const int16_t* out, int produced) {
  for (int i = 0; i < produced; ++i) {
    const int16_t* f = out + static_cast<size_t>(i) * k.out_channels;
    if (k.out_channels == 2 && k.in_channels == 1) FUZZ_CHECK(f[0] == f[1], "mono to 2: frame %d differs", i);
    if (k.out_channels < 3) continue;
    FUZZ_CHECK(f[1] == static_cast<int16_t>(f[0] / 2 + f[2] / 2), "frame %d: centre %d of %d, %d", i, f[1], f[0], f[2]);
    if (k.in_channels == 1) FUZZ_CHECK(f[0] == f[2], "mono to %d: frame %d sides differ", k.out_channels, i);
    for (int ch = 3; ch < k.out_channels; ++ch) FUZZ_CHECK(f[ch] == 0, "frame %d channel %d not silent", i, ch);
  }
}

// Every output sample of a stream in order, and which blocks an injected failure dropped.
struct StreamRun {
  std::vector<int16_t> samples;
  std::vector<bool> failed;
};

// Runs the blocks through a fresh layer.
StreamRun RunStream(const Key& k, const std::vector<Block>& blocks) {
  StreamRun run;
  std::vector<int16_t>& all = run.samples;
  ChannelResampler* r = Fresh(k);
  if (!r) return run;
  for (const Block& b : blocks) {
    const float scaled = static_cast<float>(b.frames) * r->ratio;
    const bool refused = b.frames <= 0 ? r->carry_len == 0 || b.frames < 0 : !(scaled < 2147483520.0f - 16);
    const int64_t room_frames = refused ? 0 : static_cast<int64_t>(scaled) + 16;
    if (room_frames * k.out_channels > kMaxOutputSamples) continue;  // room the harness will not allocate
    const size_t room = static_cast<size_t>(room_frames * k.out_channels);
    // A refused block must touch nothing: its output is a single sentinel it may not write.
    std::vector<int16_t> out(room ? room : 1, int16_t{0x5A5A});
    const PolyphaseResampler core_before = *r->core;
    const int carry_before = r->carry_len;

    if (b.fail_after >= 0) resample_fail_allocation_after(b.fail_after);
    const int produced = channel_resampler_run(r, out.data(), b.input.empty() ? nullptr : b.input.data(), b.frames);
    const bool failed = b.fail_after >= 0 && FailureFired(b.fail_after);
    run.failed.push_back(failed);

    FUZZ_CHECK(produced >= 0 && static_cast<int64_t>(produced) <= room_frames, "%d frames for room %lld", produced,
               static_cast<long long>(room_frames));
    for (size_t i = static_cast<size_t>(produced) * k.out_channels; i < out.size(); ++i)
      FUZZ_CHECK(out[i] == 0x5A5A, "sample %zu written beyond the %d frames made", i, produced);
    if (refused || failed) {
      FUZZ_CHECK(produced == 0, "a refused or failed block made %d frames", produced);
      FUZZ_CHECK(r->carry_len == carry_before && r->core->position == core_before.position &&
                     r->core->fraction == core_before.fraction,
                 "a refused or failed block changed the state");
    }
    CheckLayout(k, out.data(), produced);
    all.insert(all.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(produced) * k.out_channels);
  }
  return run;
}

}  // namespace
}  // namespace mivo_test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mivo_test;
  FuzzedDataProvider in(data, size);
  Key k;
  k.out_channels = in.ConsumeIntegralInRange(-1, 10);
  k.in_channels = in.ConsumeIntegralInRange(-1, 4);
  k.out_rate = ConsumeRate(in);
  k.in_rate = ConsumeRate(in);

  std::vector<Block> blocks;
  while (blocks.size() < 16 && in.remaining_bytes() > 0) {
    Block b;
    b.frames = in.ConsumeIntegralInRange(0, 15) == 0 ? in.PickValueInArray({-1, INT32_MIN, 0})
                                                     : in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 64 : kMaxFrames);
    b.fail_after = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegralInRange(0, 3) : -1;
    const int channels = k.in_channels > 0 ? k.in_channels : 1;
    if (b.frames > 0) AppendSamples(in, &b.input, b.frames * channels);
    blocks.push_back(std::move(b));
  }

  StreamRun expected;
  bool first = true;
  for (ResampleIsa isa : {ResampleIsa::Reference, ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512}) {
    if (!resample_set_isa(isa)) continue;
    StreamRun got = RunStream(k, blocks);
    if (first) {
      expected = std::move(got);
      first = false;
      continue;
    }
    // A variant whose kernels store stereo frames makes one allocation fewer a block, so the
    // same injected failure can drop a block in one variant and not in another.
    if (got.failed != expected.failed) continue;
    FUZZ_CHECK(got.samples == expected.samples, "%s: %zu output samples differ from the reference's %zu",
               resample_isa_name(isa), got.samples.size(), expected.samples.size());
  }
  return 0;
}
