#include "channel_resampler.h"

#include "frame_passes.h"
#include "resample_alloc.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

std::atomic<ResampleLogHook> g_logHook{nullptr};

void log_message(const char* message) {
  if (ResampleLogHook hook = g_logHook.load()) hook(message);
}

constexpr int kMaxOutChannels = 8;
constexpr int kCapacityMargin = 16;

// Output frames: 1 channel as the core wrote it; 2 channels left, right (mono: twice);
// 3 to 8 channels left, centre, right, then silence, where mono counts as both sides.
void interleave(const FramePasses& passes, int16_t* output, int out_channels, const int16_t* left, const int16_t* right,
                int produced) {
  if (out_channels == 2) {
    passes.join_stereo(output, left, right, produced);
    return;
  }
  for (int i = 0; i < produced; ++i) {
    int16_t* frame = output + static_cast<size_t>(i) * out_channels;
    frame[0] = left[i];
    // Each half truncates toward zero before the sum: 3 and 3 give 2.
    frame[1] = static_cast<int16_t>(left[i] / 2 + right[i] / 2);
    frame[2] = right[i];
    for (int ch = 3; ch < out_channels; ++ch) frame[ch] = 0;
  }
}

}  // namespace

ResampleLogHook channel_resampler_set_log_hook(ResampleLogHook hook) { return g_logHook.exchange(hook); }

ChannelResampler* channel_resampler_init(int out_channels, int in_channels, int out_rate, int in_rate) {
  if (in_channels > 2) {
    log_message("Resampling with input channels greater than 2 unsupported.");
    return nullptr;
  }
  if (in_channels < 1 || out_channels < 1 || out_channels > kMaxOutChannels || out_rate <= 0 || in_rate <= 0)
    return nullptr;
  ChannelResampler* r = static_cast<ChannelResampler*>(resample_alloc(sizeof(ChannelResampler)));
  if (!r) {
    log_message("Can't allocate memory for resample context.");
    return nullptr;
  }
  std::memset(r, 0, sizeof *r);
  r->ratio = static_cast<float>(out_rate) / static_cast<float>(in_rate);
  r->in_channels = in_channels;
  r->out_channels = out_channels;
  r->filtered_channels = in_channels < out_channels ? in_channels : out_channels;
  if (r->filtered_channels > 2) r->filtered_channels = 2;
  r->core = polyphase_init(out_rate, in_rate, 16, 10, 1.0);
  if (!r->core) {
    resample_free(r);
    return nullptr;
  }
  return r;
}

void channel_resampler_close(ChannelResampler* resampler) {
  if (!resampler) return;
  polyphase_close(resampler->core);
  resample_free_samples(resampler->carry[0]);
  resample_free_samples(resampler->carry[1]);
  resample_free(resampler);
}

int channel_resampler_run(ChannelResampler* r, int16_t* output, const int16_t* input, int frames) {
  if (!r || !r->core || !output || frames < 0 || (frames > 0 && !input)) return 0;
  const int channels = r->filtered_channels;
  const int64_t total = int64_t(r->carry_len) + frames;
  if (total == 0 || total > INT32_MAX) return 0;
  // The cap counts the new frames only, in single precision as the ratio is kept.
  const float scaled = static_cast<float>(frames) * r->ratio;
  if (!(scaled < 2147483520.0f - kCapacityMargin)) return 0;
  const int capacity = static_cast<int>(scaled) + kCapacityMargin;

  int16_t* work[2] = {nullptr, nullptr};
  int16_t* scratch[2] = {nullptr, nullptr};
  const bool direct = r->out_channels == 1;
  bool ok = true;
  for (int ch = 0; ch < channels && ok; ++ch) {
    work[ch] = static_cast<int16_t*>(resample_alloc_samples(static_cast<size_t>(total) * sizeof(int16_t)));
    ok = work[ch] != nullptr;
  }
  // Stereo to stereo, where the kernels store whole frames, needs no results of its own.
  const bool frames_out = channels == 2 && r->out_channels == 2 && polyphase_pair_writes_frames(r->core);
  // Both channels' results in one block: at the kernels' speed each malloc and free counts.
  if (ok && !direct && !frames_out) {
    scratch[0] = static_cast<int16_t*>(
        resample_alloc_samples(static_cast<size_t>(channels) * static_cast<size_t>(capacity) * sizeof(int16_t)));
    ok = scratch[0] != nullptr;
    if (ok && channels == 2) scratch[1] = scratch[0] + capacity;
  }
  if (!ok) {
    resample_free_samples(work[0]);
    resample_free_samples(work[1]);
    resample_free_samples(scratch[0]);
    return 0;
  }

  for (int ch = 0; ch < channels; ++ch)
    if (r->carry_len) std::memcpy(work[ch], r->carry[ch], static_cast<size_t>(r->carry_len) * sizeof(int16_t));
  const FramePasses& passes = frame_passes(resample_isa());
  // A block of no new frames, which only drains the carry, may come without an input buffer.
  if (frames > 0) {
    if (channels == 2) {
      passes.split_stereo(work[0] + r->carry_len, work[1] + r->carry_len, input, frames);
    } else if (r->in_channels == 2) {
      passes.split_left(work[0] + r->carry_len, input, frames);
    } else {
      std::memcpy(work[0] + r->carry_len, input, static_cast<size_t>(frames) * sizeof(int16_t));
    }
  }

  int produced = 0;
  int consumed = 0;
  if (frames_out) {
    produced =
        polyphase_run_pair_frames(r->core, output, work[0], work[1], &consumed, static_cast<int>(total), capacity);
  } else if (channels == 2) {
    // Both channels from the one state: as running the left without update, then the right.
    produced = polyphase_run_pair(r->core, scratch[0], scratch[1], work[0], work[1], &consumed, static_cast<int>(total),
                                  capacity);
  } else {
    produced = polyphase_run(r->core, direct ? output : scratch[0], work[0], &consumed, static_cast<int>(total),
                             capacity, true);
  }
  // The work buffers become the carry: the samples not yet consumed move to their front.
  const int kept = static_cast<int>(total) - consumed;
  for (int ch = 0; ch < channels; ++ch) {
    std::memmove(work[ch], work[ch] + consumed, static_cast<size_t>(kept) * sizeof(int16_t));
    resample_free_samples(r->carry[ch]);
    r->carry[ch] = work[ch];
  }
  r->carry_len = kept;

  if (!direct && !frames_out)
    interleave(passes, output, r->out_channels, scratch[0], channels == 2 ? scratch[1] : scratch[0], produced);
  resample_free_samples(scratch[0]);
  return produced;
}
