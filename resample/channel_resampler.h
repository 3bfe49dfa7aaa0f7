#pragma once
// Channel layer over the polyphase core: interleaved 16-bit frames of 1 or 2 channels in,
// 1 to 8 channels out, with the not yet usable tail of every block carried to the next.
#include <cstdint>

#include "resample2.h"

struct ChannelResampler {
  PolyphaseResampler* core;   // one state for all channels
  int16_t* carry[2];          // per filtered channel, the source samples kept from the last block
  int32_t carry_len;          // samples in each carry array
  float ratio;                // out_rate / in_rate
  int32_t in_channels;        // 1 or 2
  int32_t out_channels;       // 1 to 8
  int32_t filtered_channels;  // channels that pass through the core: min(in, out), at most 2
};

// Null when in_channels is not 1 or 2, out_channels not 1 to 8, a rate not positive or too
// large for the core, or memory runs out.
ChannelResampler* channel_resampler_init(int out_channels, int in_channels, int out_rate, int in_rate);

// Returns the frames written to output, which must hold trunc(frames * ratio) + 16 frames of
// out_channels samples. A block whose buffers cannot be allocated yields 0 and is dropped.
int channel_resampler_run(ChannelResampler* resampler, int16_t* output, const int16_t* input, int frames);

void channel_resampler_close(ChannelResampler* resampler);

// Where the two creation diagnostics go; null (the default) discards them. Returns the old hook.
using ResampleLogHook = void (*)(const char* message);
ResampleLogHook channel_resampler_set_log_hook(ResampleLogHook hook);
