#pragma once
// Inner loop of the core, shared by the plain reference and the SIMD variants.
#include <cstdint>

#include "isa.h"

struct PolyphaseResampler;

// The running read position of one polyphase_run call. pos is 64-bit so that a long source
// cannot overflow it; it is stored back into the 32-bit field only after it has been rebased.
struct ResampleCursor {
  int64_t pos;
  int64_t frac;
  int32_t inc;       // whole phases per output; never negative
  int32_t inc_frac;  // remainder, in 1/step_divisor of a phase
  int32_t step_divisor;
};

// The window and row offsets of a constant step's outputs over one period. Its (row, window)
// sequence repeats after `period` outputs, every window moved on by the same number of samples,
// so a kernel can read each output's offsets where it would compute them. Entry k: output k's
// window start relative to output 0's, and its row's start in the bank. The entries past period
// run on into the next period, so a group that starts inside one reads on without a wrap.
struct ResampleSchedule {
  static constexpr int kMaxPeriod = 1024;
  static constexpr int kMaxGroup = 16;
  static constexpr int kPadding = 7;  // the making fills whole rounds of eight entries
  int32_t src[kMaxPeriod + kMaxGroup + kPadding];
  int32_t row[kMaxPeriod + kMaxGroup + kPadding];
  int period;
  int32_t shift;  // the samples every window moves on over one period
};

// Fills the first `entries` (a multiple of kScheduleLanes) of the schedule from the cursor on.
// The caller has checked that every position, in phases from the first one's row, fits 31 bits,
// that step_divisor is below 2^30, and that the phase mask and taps fit 15 bits.
struct ResampleBankView;
constexpr int kScheduleLanes = 8;
static_assert(ResampleSchedule::kPadding >= kScheduleLanes - 1, "room for a whole last round");
void resample_fill_schedule_sse2(const ResampleCursor& cursor, const ResampleBankView& bank, int entries,
                                 ResampleSchedule* schedule);

struct ResampleBankView {
  const int16_t* bank;
  int taps;
  int phase_bits;
  // Set while the step is constant and its period fits a schedule; schedule_at is the index in
  // it of the cursor's next output.
  const ResampleSchedule* schedule = nullptr;
  int schedule_at = 0;
};

// Writes outputs while the window lies inside src (pos >= 0 on entry), at most count of them;
// returns how many. Advances the cursor past every output written.
using ResampleKernel = int (*)(const ResampleBankView& bank, const int16_t* src, int src_size, int16_t* dst, int count,
                               ResampleCursor* cursor);

int resample_kernel_sse2(const ResampleBankView& bank, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor);
int resample_kernel_avx2(const ResampleBankView& bank, const int16_t* src, int src_size, int16_t* dst, int count,
                         ResampleCursor* cursor);
int resample_kernel_avx512(const ResampleBankView& bank, const int16_t* src, int src_size, int16_t* dst, int count,
                           ResampleCursor* cursor);
// A second channel run from the same positions as the first: its source (the same size) and
// destination. A pair kernel writes the same outputs to both as two runs of the single one.
// With frames set the two destinations are the halves of stereo frames, the second channel's
// first: dst is second.dst + 1, and output k of each goes to its destination[2 * k].
struct ResampleSecond {
  const int16_t* src;
  int16_t* dst;
  bool frames = false;
};
using ResamplePairKernel = int (*)(const ResampleBankView& bank, const int16_t* src, const ResampleSecond& second,
                                   int src_size, int16_t* dst, int count, ResampleCursor* cursor);
int resample_pair_kernel_avx2(const ResampleBankView& bank, const int16_t* src, const ResampleSecond& second,
                              int src_size, int16_t* dst, int count, ResampleCursor* cursor);
int resample_pair_kernel_avx512(const ResampleBankView& bank, const int16_t* src, const ResampleSecond& second,
                                int src_size, int16_t* dst, int count, ResampleCursor* cursor);

// The AVX2 kernel's repeating-schedule outputs alone (0 when the step has no short period).
// Lane -1: dst is the channel's own array; 0 or 1: dst is that lane of stereo frames, output k
// at dst[2 * k], and the frames' other lane is left as it was.
int resample_periodic_avx2(const ResampleBankView& bank, const int16_t* src, int src_size, int16_t* dst, int count,
                           ResampleCursor* cursor, int lane);

// frac += inc_frac; pos += inc; a whole phase more when frac reaches step_divisor.
// Written without a branch: the carry pattern of most rate pairs defeats prediction.
inline void resample_advance(ResampleCursor* c) {
  const int64_t frac = c->frac + c->inc_frac;
  const int64_t wrapped = frac - c->step_divisor;
  const bool carry = wrapped >= 0;
  c->frac = carry ? wrapped : frac;
  c->pos += c->inc + carry;
}

// The 32-bit accumulator wraps modulo 2^32 (unsigned arithmetic); then the rounding shift
// and the saturation to 16 bits.
inline int16_t resample_round(uint32_t acc) {
  int32_t v = static_cast<int32_t>(acc + 16384u) >> 15;
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// Which inner product polyphase_run uses: the resampler's family of the one level list
// (cpu/isa.h), chosen once from the CPU's features; the environment variable MIVO_RESAMPLE_ISA
// (reference, sse2, avx2, avx512) can lower the choice.
using ResampleIsa = mivo::Isa;

ResampleIsa resample_isa();
bool resample_isa_supported(ResampleIsa isa);
// Test hook: use isa from now on; false (and no change) when the CPU or the family lacks it.
bool resample_set_isa(ResampleIsa isa);
const char* resample_isa_name(ResampleIsa isa);

// The plain transcription of the algorithm that every variant must match bit for bit.
int polyphase_run_reference(PolyphaseResampler* core, int16_t* dst, const int16_t* src, int* consumed, int src_size,
                            int dst_size, bool update);
