#include "channel_resampler.h"

#include "resample_alloc.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::atomic<ResampleLogHook> g_logHook{nullptr};

void log_message(const char* message) {
  if (ResampleLogHook hook = g_logHook.load()) hook(message);
}

constexpr int kMaxOutChannels = 8;
constexpr int kCapacityMargin = 16;

// Each 32-bit stereo frame shifted so that the wanted half keeps its sign, then packed, which
// never saturates a value that came from 16 bits.
#if defined(__SSE2__)
inline __m128i left_halves(__m128i a, __m128i b) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}
inline __m128i right_halves(__m128i a, __m128i b) { return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)); }
#endif

// The first (or only) channel of interleaved frames into its own array: stereo to mono keeps
// the left sample of each frame.
void split_first_channel(int16_t* to, const int16_t* from, int frames, int channels) {
  if (channels == 1) {
    std::memcpy(to, from, static_cast<size_t>(frames) * sizeof(int16_t));
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= frames; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     left_halves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i + 8))));
#endif
  for (; i < frames; ++i) to[i] = from[2 * i];
}

// Both channels of stereo frames into their own arrays, in one pass over the input.
void split_stereo(int16_t* left, int16_t* right, const int16_t* from, int frames) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= frames; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + i), left_halves(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + i), right_halves(a, b));
  }
#endif
  for (; i < frames; ++i) {
    left[i] = from[2 * i];
    right[i] = from[2 * i + 1];
  }
}

// Output frames: 1 channel as the core wrote it; 2 channels left, right (mono: twice);
// 3 to 8 channels left, centre, right, then silence, where mono counts as both sides.
void interleave(int16_t* output, int out_channels, const int16_t* left, const int16_t* right, int produced) {
  if (out_channels == 2) {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= produced; i += 8) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 2 * i), _mm_unpacklo_epi16(l, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 2 * i + 8), _mm_unpackhi_epi16(l, r));
    }
#endif
    for (; i < produced; ++i) {
      output[2 * i] = left[i];
      output[2 * i + 1] = right[i];
    }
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
    if (ok && !direct) {
      scratch[ch] = static_cast<int16_t*>(resample_alloc_samples(static_cast<size_t>(capacity) * sizeof(int16_t)));
      ok = scratch[ch] != nullptr;
    }
  }
  if (!ok) {
    for (int ch = 0; ch < 2; ++ch) {
      resample_free_samples(work[ch]);
      resample_free_samples(scratch[ch]);
    }
    return 0;
  }

  for (int ch = 0; ch < channels; ++ch)
    if (r->carry_len) std::memcpy(work[ch], r->carry[ch], static_cast<size_t>(r->carry_len) * sizeof(int16_t));
  // A block of no new frames, which only drains the carry, may come without an input buffer.
  if (frames > 0) {
    if (channels == 2) {
      split_stereo(work[0] + r->carry_len, work[1] + r->carry_len, input, frames);
    } else {
      split_first_channel(work[0] + r->carry_len, input, frames, r->in_channels);
    }
  }

  int produced = 0;
  int consumed = 0;
  if (channels == 2) {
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

  if (!direct) interleave(output, r->out_channels, scratch[0], channels == 2 ? scratch[1] : scratch[0], produced);
  resample_free_samples(scratch[0]);
  resample_free_samples(scratch[1]);
  return produced;
}
