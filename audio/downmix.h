// Downmix of interleaved 16-bit PCM of 3 to 8 channels to stereo or mono, so that the resample
// filter's channel layer, which takes at most two channels, gets the whole programme. Free of
// any platform type: the speaker bits are those of WAVE_FORMAT_EXTENSIBLE's channel mask.
//
// Coefficients (ITU-R BS.775 style):
//   stereo: left  = FL + 0.7071 FC + 0.7071 (BL + SL + FLC) + 0.7071 BC
//           right = FR + 0.7071 FC + 0.7071 (BR + SR + FRC) + 0.7071 BC
//   mono:   0.7071 (left + right) folded into one row, i.e.
//           0.7071 (FL + FR) + FC + BC + 0.5 (BL + BR + SL + SR + FLC + FRC)
// LFE is left out. The coefficients are Q13 fixed point (0.7071 is 5793/8192, 0.5 is 4096, 1 is
// 8192); every output sample is the exact integer sum of products, rounded to nearest with halves
// toward +infinity ((sum + 4096) >> 13) and saturated to -32768..32767. No normalisation: levels
// stay those of the standard, and full-scale programme on several channels at once clips.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mivo {

// WAVE_FORMAT_EXTENSIBLE's speaker bits, in the order channels appear in the stream.
enum Speaker : uint32_t {
  kSpeakerFrontLeft = 0x1,
  kSpeakerFrontRight = 0x2,
  kSpeakerFrontCenter = 0x4,
  kSpeakerLowFrequency = 0x8,
  kSpeakerBackLeft = 0x10,
  kSpeakerBackRight = 0x20,
  kSpeakerFrontLeftOfCenter = 0x40,
  kSpeakerFrontRightOfCenter = 0x80,
  kSpeakerBackCenter = 0x100,
  kSpeakerSideLeft = 0x200,
  kSpeakerSideRight = 0x400,
};
// The speakers the downmix places; a mask with any other bit (the top speakers, SPEAKER_ALL) is
// read as the default layout for its channel count.
constexpr uint32_t kDownmixSpeakers = 0x7FF;

constexpr int kMinDownmixChannels = 3;
constexpr int kMaxDownmixChannels = 8;
constexpr int kDownmixShift = 13;  // Q13 coefficients
constexpr int32_t kDownmixUnity = 1 << kDownmixShift;

// The usual layout of a plain WAVEFORMATEX of that many channels: 3 L R C; 4 L R BL BR;
// 5 L R C BL BR; 6 5.1 (L R C LFE BL BR); 7 6.1 (L R C LFE BC SL SR); 8 7.1 (L R C LFE BL BR SL
// SR). 0 outside 3..8.
uint32_t DefaultChannelMask(int channels);

// The layout the stream is read with: the mask when it names exactly `channels` speakers, all of
// them ones the downmix places; otherwise the default for the count (a mask of 0, as a plain
// WAVEFORMATEX gives, included). 0 outside 3..8.
uint32_t DownmixLayout(int channels, uint32_t mask);

// One row of Q13 coefficients per output channel, one column per input channel.
struct DownmixMatrix {
  int inChannels = 0;   // 3..8; 0: no downmix
  int outChannels = 0;  // 1 or 2
  int32_t coef[2][kMaxDownmixChannels] = {};
};

// The matrix for inChannels (3..8) read with DownmixLayout(inChannels, mask) into outChannels
// (1 or 2). False, and the matrix left empty, for any other count.
bool MakeDownmix(int inChannels, uint32_t mask, int outChannels, DownmixMatrix* matrix);

// frames interleaved frames of matrix.inChannels samples from in, frames of matrix.outChannels
// samples to out. The buffers do not overlap; neither is read or written beyond those frames.
// The fastest form the build has (SSE2 in every x86 build), bit for bit the reference; it goes
// with the resampler's family (MIVO_RESAMPLE_ISA=reference gives the reference here too).
void Downmix(const DownmixMatrix& matrix, const int16_t* in, int16_t* out, size_t frames);

// The plain loop, which every other form matches bit for bit.
void DownmixReference(const DownmixMatrix& matrix, const int16_t* in, int16_t* out, size_t frames);
#if defined(__SSE2__)
// Four stereo or eight mono frames a step with pmaddwd, the last frames by the reference.
void DownmixSse2(const DownmixMatrix& matrix, const int16_t* in, int16_t* out, size_t frames);
#endif

}  // namespace mivo
