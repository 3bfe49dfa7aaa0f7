#include "resample2.h"

#include "frame_passes.h"
#include "resample_alloc.h"
#include "resample_kernels.h"
#include "step_schedule.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A bank of more coefficients than this would take seconds of trigonometry to build.
constexpr int64_t kMaxBankEntries = int64_t(1) << 24;

bool usable(const PolyphaseResampler* core) {
  return core && core->bank && core->taps > 0 && core->step_divisor > 0 && core->phase_bits >= 0 &&
         core->phase_bits <= 30;
}

ResampleCursor cursor_of(const PolyphaseResampler* core) {
  ResampleCursor c;
  c.pos = core->position;
  c.frac = core->fraction;
  c.inc = core->step / core->step_divisor;
  c.inc_frac = core->step % core->step_divisor;
  c.step_divisor = core->step_divisor;
  return c;
}

void end_compensation(const PolyphaseResampler* core, ResampleCursor* c) {
  c->inc = core->ideal_step / core->step_divisor;
  c->inc_frac = core->ideal_step % core->step_divisor;
}

// A window that starts before the stream's first sample reads the samples mirrored about it.
int16_t mirrored_output(const PolyphaseResampler* core, const int16_t* src, int src_size, int64_t pos) {
  const int64_t mask = (int64_t(1) << core->phase_bits) - 1;
  const int64_t idx = pos >> core->phase_bits;
  const int16_t* row = core->bank + (pos & mask) * core->taps;
  uint32_t acc = 0;
  for (int i = 0; i < core->taps; ++i) acc += static_cast<uint32_t>(src[std::llabs(idx + i) % src_size] * row[i]);
  return resample_round(acc);
}

// Rebases the position on the first sample still needed and commits the state.
int finish_run(PolyphaseResampler* core, ResampleCursor c, int32_t left, int n, int src_size, int* consumed,
               bool update) {
  int64_t used = c.pos > 0 ? c.pos >> core->phase_bits : 0;
  // A step longer than the window can pass the source's end; the rest is skipped next time.
  if (used > src_size) used = src_size;
  if (c.pos >= 0) c.pos -= used << core->phase_bits;
  if (left != 0) left -= n;
  if (consumed) *consumed = static_cast<int>(used);
  if (update) {
    core->fraction = static_cast<int32_t>(c.frac);
    core->position = static_cast<int32_t>(c.pos);
    core->step = static_cast<int32_t>(int64_t(c.inc) * c.step_divisor + c.inc_frac);
    core->compensation_distance = left;
  }
  return n;
}

bool run_arguments_valid(const PolyphaseResampler* core, const int16_t* dst, const int16_t* src, int src_size,
                         int dst_size) {
  return usable(core) && src && src_size > 0 && (dst_size <= 0 || dst);
}

}  // namespace

int build_filter_bank(int16_t* bank, double factor, int taps, int phases, double scale) {
  if (!bank || taps <= 0 || phases <= 0 || !(factor > 0.0)) return -2;
  if (factor > 1.0) factor = 1.0;
  double* tab = static_cast<double*>(resample_alloc(sizeof(double) * static_cast<size_t>(taps)));
  if (!tab) return -1;
  const double pi = 3.141592653589793;
  const int centre = (taps - 1) / 2;
  for (int p = 0; p < phases; ++p) {
    double norm = 0.0;
    for (int i = 0; i < taps; ++i) {
      const double x = pi * (static_cast<double>(i - centre) - static_cast<double>(p) / phases) * factor;
      double y = x == 0.0 ? 1.0 : std::sin(x) / x;
      const double w = 2.0 * x / (factor * taps) + pi;
      y = y * (0.3635819 - 0.4891775 * std::cos(w) + 0.1365995 * std::cos(2.0 * w) - 0.0106411 * std::cos(3.0 * w));
      tab[i] = y;
      norm += y;
    }
    // Each coefficient passes through a 32-bit float; its rounding error moves on to the next
    // tap, so the row sums to exactly scale.
    double err = 0.0;
    for (int i = 0; i < taps; ++i) {
      const double exact = tab[i] * scale / norm;
      const float t = static_cast<float>(exact + err);
      double v = t >= 0.0f ? std::trunc(static_cast<double>(t) + 0.5) : std::trunc(static_cast<double>(t) - 0.5);
      if (v > 32767.0) v = 32767.0;
      if (v < -32768.0) v = -32768.0;
      bank[static_cast<size_t>(p) * taps + i] = static_cast<int16_t>(v);
      err += exact - v;
    }
  }
  resample_free(tab);
  return 0;
}

PolyphaseResampler* polyphase_init(int out_rate, int in_rate, int filter_size, int phase_bits, double cutoff) {
  if (out_rate <= 0 || in_rate <= 0 || filter_size <= 0 || phase_bits < 0 || phase_bits > 30 || !(cutoff > 0.0) ||
      !std::isfinite(cutoff))
    return nullptr;
  double factor = out_rate * cutoff / in_rate;
  if (factor > 1.0) factor = 1.0;
  const int64_t phases = int64_t(1) << phase_bits;
  const double taps_wanted = std::ceil(filter_size / factor);
  if (!(taps_wanted * static_cast<double>(phases) <= static_cast<double>(kMaxBankEntries))) return nullptr;
  const int taps = taps_wanted < 1.0 ? 1 : static_cast<int>(taps_wanted);
  const int64_t ideal_step = int64_t(in_rate) * phases;
  if (ideal_step > INT32_MAX) return nullptr;
  const int64_t position = -phases * ((taps - 1) / 2);
  if (position < INT32_MIN) return nullptr;

  PolyphaseResampler* core = static_cast<PolyphaseResampler*>(resample_alloc(sizeof(PolyphaseResampler)));
  if (!core) return nullptr;
  std::memset(core, 0, sizeof *core);
  const size_t entries = static_cast<size_t>(taps) * static_cast<size_t>(phases);
  core->bank = static_cast<int16_t*>(resample_alloc(entries * sizeof(int16_t)));
  if (!core->bank) {
    resample_free(core);
    return nullptr;
  }
  std::memset(core->bank, 0, entries * sizeof(int16_t));
  void* cache = resample_alloc(sizeof(StepScheduleCache));
  if (!cache) {
    polyphase_close(core);
    return nullptr;
  }
  core->schedule_cache = new (cache) StepScheduleCache();
  if (build_filter_bank(core->bank, factor, taps, static_cast<int>(phases), 32768.0) < 0) {
    polyphase_close(core);
    return nullptr;
  }
  core->taps = taps;
  core->step_divisor = out_rate;
  core->ideal_step = core->step = static_cast<int32_t>(ideal_step);
  core->position = static_cast<int32_t>(position);
  core->fraction = 0;
  core->compensation_distance = 0;
  core->phase_bits = phase_bits;
  return core;
}

void polyphase_close(PolyphaseResampler* core) {
  if (!core) return;
  resample_free(core->bank);
  resample_free(core->schedule_cache);  // trivially destructible
  resample_free(core);
}

void polyphase_compensate(PolyphaseResampler* core, int sample_delta, int compensation_distance) {
  if (!core || compensation_distance <= 0) return;
  int64_t step = core->ideal_step - int64_t(core->ideal_step) * sample_delta / compensation_distance;
  // The read position never runs backwards, and the step stays a 32-bit value.
  if (step < 0) step = 0;
  if (step > INT32_MAX) step = INT32_MAX;
  core->compensation_distance = compensation_distance;
  core->step = static_cast<int32_t>(step);
}

int polyphase_run_reference(PolyphaseResampler* core, int16_t* dst, const int16_t* src, int* consumed, int src_size,
                            int dst_size, bool update) {
  if (consumed) *consumed = 0;
  if (!run_arguments_valid(core, dst, src, src_size, dst_size)) return 0;
  const int64_t mask = (int64_t(1) << core->phase_bits) - 1;
  const int taps = core->taps;
  ResampleCursor c = cursor_of(core);
  int32_t left = core->compensation_distance;
  int n = 0;
  for (; n < dst_size; ++n) {
    const int64_t idx = c.pos >> core->phase_bits;
    if (idx < 0) {
      dst[n] = mirrored_output(core, src, src_size, c.pos);
    } else if (idx + taps > src_size) {
      break;
    } else {
      const int16_t* row = core->bank + (c.pos & mask) * taps;
      uint32_t acc = 0;
      for (int i = 0; i < taps; ++i) acc += static_cast<uint32_t>(src[idx + i] * row[i]);
      dst[n] = resample_round(acc);
    }
    resample_advance(&c);
    if (n + 1 == left) {
      left = 0;
      end_compensation(core, &c);
    }
  }
  return finish_run(core, c, left, n, src_size, consumed, update);
}

namespace {

// Outputs of one channel made by a pair kernel: for a constant step whose (row, window) sequence
// repeats after `period` outputs, moving the window by `shift` samples, outputs k and
// k + period use the same row and windows `shift` apart, so each two periods run as the two
// channels of a pair. 0 when the period is too long for count or the source.
int run_periods_as_pair(ResamplePairKernel pair_kernel, const ResampleBankView& view, StepScheduleCache* cache,
                        const int16_t* src, int src_size, int16_t* dst, int count, ResampleCursor* c) {
  const StepPeriod p = cached_step_period(cache, *c, view);
  const int64_t period = p.outputs;
  if (period < 16 || 2 * period > count) return 0;
  const int64_t shift = p.shift;
  const int64_t step = int64_t(c->inc) * c->step_divisor + c->inc_frac;
  int done = 0;
  while (done + 2 * period <= count) {
    // The last window of the second period must lie in the source.
    const int64_t last = (c->pos + (c->frac + (2 * period - 1) * step) / c->step_divisor) >> view.phase_bits;
    if (last + view.taps > src_size || shift > src_size) break;
    const ResampleCursor start = *c;
    const int made = pair_kernel(view, src, ResampleSecond{src + shift, dst + done + period},
                                 static_cast<int>(src_size - shift), dst + done, static_cast<int>(period), c);
    if (made != period) {  // cannot happen: both halves' windows fit; keep the state exact anyway
      *c = start;
      break;
    }
    c->pos = start.pos + ((2 * shift) << view.phase_bits);
    c->frac = start.frac;
    done += static_cast<int>(2 * period);
  }
  return done;
}

// The SIMD run of one channel, or of two from the same positions (second not null), with the
// state committed only when update is set.
int run_simd(PolyphaseResampler* core, int16_t* dst, const int16_t* src, const ResampleSecond* second, int* consumed,
             int src_size, int dst_size, bool update) {
  const ResampleIsa isa = resample_isa();
  ResampleCursor c = cursor_of(core);
  // The kernels rely on a position that never decreases.
  const bool forward = c.inc >= 0 && c.inc_frac >= 0 && c.frac >= 0;
#if defined(__i386__) || defined(__x86_64__)
  const bool simd = isa != ResampleIsa::Reference && forward;
#else
  const bool simd = false;
#endif
  if (!simd) {
    if (!second) return polyphase_run_reference(core, dst, src, consumed, src_size, dst_size, update);
    polyphase_run_reference(core, second->dst, second->src, consumed, src_size, dst_size, false);
    return polyphase_run_reference(core, dst, src, consumed, src_size, dst_size, update);
  }
#if defined(__i386__) || defined(__x86_64__)
  const ResampleKernel kernel = isa == ResampleIsa::Avx512 ? resample_kernel_avx512
                                : isa == ResampleIsa::Avx2 ? resample_kernel_avx2
                                                           : resample_kernel_sse2;
  const ResamplePairKernel pair_kernel = isa == ResampleIsa::Avx512 ? resample_pair_kernel_avx512
                                         : isa == ResampleIsa::Avx2 ? resample_pair_kernel_avx2
                                                                    : nullptr;
#else
  const ResampleKernel kernel = nullptr;
  const ResamplePairKernel pair_kernel = nullptr;
#endif
  ResampleBankView view{core->bank, core->taps, core->phase_bits};
  // Stereo frames only reach here with a pair kernel (polyphase_pair_writes_frames).
  const int stride = second && second->frames ? 2 : 1;
  int32_t left = core->compensation_distance;
  int n = 0;
  // Looked up once the step is constant for the rest of the run (no compensation left); output
  // scheduled_from is its entry 0, so the index follows the outputs made since. A core made by
  // hand, without a cache, makes its table for this run only.
  StepScheduleCache own;
  StepScheduleCache* cache = core->schedule_cache ? core->schedule_cache : &own;
  bool schedule_tried = false;
  int scheduled_from = -1;
  while (n < dst_size) {
    if (c.pos < 0) {
      dst[stride * n] = mirrored_output(core, src, src_size, c.pos);
      if (second) second->dst[stride * n] = mirrored_output(core, second->src, src_size, c.pos);
      ++n;
      resample_advance(&c);
    } else {
      // Hand the kernel no more than the outputs left in a running compensation, so that the
      // step changes back exactly where it must.
      int limit = dst_size - n;
      if (left > n && left - n < limit) limit = left - n;
      if (left == 0 && !schedule_tried) {
        schedule_tried = true;
        int at = 0;
        if (const ResampleSchedule* schedule = cached_step_schedule(cache, c, view, limit, &at)) {
          view.schedule = schedule;
          scheduled_from = n - at;
        }
      }
      if (view.schedule) view.schedule_at = (n - scheduled_from) % view.schedule->period;
      int made;
      if (!second && pair_kernel && left == 0) {
        // A constant step repeats its rows after a whole period: one channel's outputs n and
        // n + period share them, so the two halves of each two periods run as a pair.
        const int paired = run_periods_as_pair(pair_kernel, view, cache, src, src_size, dst + n, limit, &c);
        n += paired;
        limit -= paired;
        if (limit == 0) continue;
      }
      if (!second) {
        made = kernel(view, src, src_size, dst + n, limit, &c);
      } else if (pair_kernel) {
        made = pair_kernel(view, src, ResampleSecond{second->src, second->dst + stride * n, second->frames}, src_size,
                           dst + stride * n, limit, &c);
      } else {
        ResampleCursor c2 = c;
        kernel(view, second->src, src_size, second->dst + n, limit, &c2);
        made = kernel(view, src, src_size, dst + n, limit, &c);
      }
      n += made;
      if (made < limit) break;  // the next window does not fit yet
    }
    if (left > 0 && n == left) {
      left = 0;
      end_compensation(core, &c);
    }
  }
  return finish_run(core, c, left, n, src_size, consumed, update);
}

}  // namespace

int polyphase_run(PolyphaseResampler* core, int16_t* dst, const int16_t* src, int* consumed, int src_size, int dst_size,
                  bool update) {
  if (consumed) *consumed = 0;
  if (!run_arguments_valid(core, dst, src, src_size, dst_size)) return 0;
  return run_simd(core, dst, src, nullptr, consumed, src_size, dst_size, update);
}

bool polyphase_pair_writes_frames(const PolyphaseResampler* core) {
#if defined(__i386__) || defined(__x86_64__)
  if (!usable(core)) return false;
  const ResampleIsa isa = resample_isa();
  const ResampleCursor c = cursor_of(core);
  return (isa == ResampleIsa::Avx2 || isa == ResampleIsa::Avx512) && c.inc >= 0 && c.inc_frac >= 0 && c.frac >= 0;
#else
  (void)core;
  return false;
#endif
}

int polyphase_run_pair_frames(PolyphaseResampler* core, int16_t* frames, const int16_t* src0, const int16_t* src1,
                              int* consumed, int src_size, int dst_size) {
  if (consumed) *consumed = 0;
  if (!run_arguments_valid(core, frames, src0, src_size, dst_size) ||
      !run_arguments_valid(core, frames, src1, src_size, dst_size))
    return 0;
  if (polyphase_pair_writes_frames(core)) {
    const ResampleSecond first{src0, frames, true};
    return run_simd(core, frames + 1, src1, &first, consumed, src_size, dst_size, true);
  }
  // The other variants write each channel whole: into arrays of their own, then joined.
  const int room = dst_size > 0 ? dst_size : 0;
  int16_t* planes = static_cast<int16_t*>(resample_alloc_samples(2 * static_cast<size_t>(room) * sizeof(int16_t)));
  if (!planes) return 0;
  const int n = polyphase_run_pair(core, planes, planes + room, src0, src1, consumed, src_size, dst_size);
  frame_passes(resample_isa()).join_stereo(frames, planes, planes + room, n);
  resample_free_samples(planes);
  return n;
}

int polyphase_run_pair(PolyphaseResampler* core, int16_t* dst0, int16_t* dst1, const int16_t* src0, const int16_t* src1,
                       int* consumed, int src_size, int dst_size) {
  if (consumed) *consumed = 0;
  if (!run_arguments_valid(core, dst0, src0, src_size, dst_size) ||
      !run_arguments_valid(core, dst1, src1, src_size, dst_size))
    return 0;
  const ResampleSecond first{src0, dst0};
  return run_simd(core, dst1, src1, &first, consumed, src_size, dst_size, true);
}
