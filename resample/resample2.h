#pragma once
// Polyphase windowed-sinc resampler core: one channel of signed 16-bit samples.
#include <cstdint>

struct StepScheduleCache;

struct PolyphaseResampler {
  int16_t* bank;  // phases rows of `taps` coefficients; row p starts at p * taps
  int32_t taps;
  int32_t ideal_step;             // in_rate * phases
  int32_t step;                   // differs from ideal_step only while a compensation runs
  int32_t position;               // next window start in 1/phases of a sample, from the next source's first sample
  int32_t fraction;               // below one phase, in 1/step_divisor of a phase
  int32_t step_divisor;           // out_rate
  int32_t compensation_distance;  // output samples left in the running compensation
  int32_t phase_bits;
  // Derived, not state: the constant step's period and table of offsets, kept between runs.
  StepScheduleCache* schedule_cache;
};

// Null when an argument is out of range (rates, filter_size or cutoff not positive,
// phase_bits outside 0..30, in_rate << phase_bits beyond 32 bits, a bank too large) or memory runs out.
PolyphaseResampler* polyphase_init(int out_rate, int in_rate, int filter_size, int phase_bits, double cutoff);

// Writes up to dst_size samples from src_size source samples; *consumed receives how many
// leading source samples are no longer needed. With update false the state is left as it was.
int polyphase_run(PolyphaseResampler* core, int16_t* dst, const int16_t* src, int* consumed, int src_size, int dst_size,
                  bool update);

// Two channels from one state, as polyphase_run on (dst0, src0) without update and then on
// (dst1, src1) with it: the same outputs, consumption and state. The SIMD kernels share the
// position arithmetic and every coefficient load between the two.
int polyphase_run_pair(PolyphaseResampler* core, int16_t* dst0, int16_t* dst1, const int16_t* src0, const int16_t* src1,
                       int* consumed, int src_size, int dst_size);

// polyphase_run_pair into stereo frames: output k of channel 0 at frames[2 * k], of channel 1
// at frames[2 * k + 1]. Where polyphase_pair_writes_frames, the kernels store the frames
// themselves; otherwise the channels go through a block of their own, and when it can't be
// allocated nothing is written, consumed or changed.
int polyphase_run_pair_frames(PolyphaseResampler* core, int16_t* frames, const int16_t* src0, const int16_t* src1,
                              int* consumed, int src_size, int dst_size);
bool polyphase_pair_writes_frames(const PolyphaseResampler* core);

// For the next compensation_distance outputs, steps so that about sample_delta more outputs
// come from the same input. A distance of 0 or less changes nothing.
void polyphase_compensate(PolyphaseResampler* core, int sample_delta, int compensation_distance);

void polyphase_close(PolyphaseResampler* core);

// 0 on success; negative when the scratch table cannot be allocated (the bank is then untouched).
int build_filter_bank(int16_t* bank, double factor, int taps, int phases, double scale);
