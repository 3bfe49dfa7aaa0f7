/*
 * Folds interleaved 16-bit frames of 3 to 8 channels down to one or two through a matrix of
 * fixed-point weights. MakeDownmix settles the speaker layout first, then walks its bits in
 * ascending order to fill one matrix column per input channel. Downmix afterwards needs only that
 * matrix and the samples, so one matrix serves block after block. No state is kept here between
 * calls.
 */
#include "downmix.h"

#include <bitset>

#include "isa.h"

namespace mivo {

namespace {

constexpr int32_t kMinusThreeDb = 5793;  // 0.70710678 x 8192, rounded
constexpr int32_t kHalf = kDownmixUnity / 2;

struct Weights {
  int32_t left, right, mono;
};

// Where one speaker goes. Mono is 0.7071 x (left + right), taken from the exact values
// (0.7071 x 0.7071 = 0.5) rather than from the rounded stereo ones.
Weights WeightsOf(uint32_t speaker) {
  switch (speaker) {
    case kSpeakerFrontLeft:
      return {kDownmixUnity, 0, kMinusThreeDb};
    case kSpeakerFrontRight:
      return {0, kDownmixUnity, kMinusThreeDb};
    case kSpeakerFrontCenter:
    case kSpeakerBackCenter:  // a centred channel goes to both sides
      // Mono built from the rounded weights would be 5793 x 11586 / 8192, about 8193, one step
      // above unity.
      return {kMinusThreeDb, kMinusThreeDb, kDownmixUnity};
    case kSpeakerBackLeft:
    case kSpeakerSideLeft:
    case kSpeakerFrontLeftOfCenter:
      return {kMinusThreeDb, 0, kHalf};
    case kSpeakerBackRight:
    case kSpeakerSideRight:
    case kSpeakerFrontRightOfCenter:
      return {0, kMinusThreeDb, kHalf};
    default:  // the low-frequency channel, which a downmix leaves out
      return {0, 0, 0};
  }
}

int16_t Saturate(int32_t sum) {
  const int32_t v = (sum + (1 << (kDownmixShift - 1))) >> kDownmixShift;
  // Weights add up past unity: 7.1 to mono at full scale reaches 36162 / 8192, about 4.4 times one
  // channel, so the clamp is needed.
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

}  // namespace

uint32_t DefaultChannelMask(int channels) {
  switch (channels) {
    case 3:
      return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter;
    case 4:
      return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerBackLeft | kSpeakerBackRight;
    case 5:
      return kSpeakerFrontLeft | kSpeakerFrontRight | kSpeakerFrontCenter | kSpeakerBackLeft | kSpeakerBackRight;
    case 6:
      return 0x3F;  // 5.1
    case 7:
      return 0x0F | kSpeakerBackCenter | kSpeakerSideLeft | kSpeakerSideRight;  // 6.1
    case 8:
      return 0x3F | kSpeakerSideLeft | kSpeakerSideRight;  // 7.1
    default:
      return 0;
  }
}

uint32_t DownmixLayout(int channels, uint32_t mask) {
  if (channels < kMinDownmixChannels || channels > kMaxDownmixChannels) return 0;
  // Six channels with 0x3F keep their mask; eight channels with 0x3F name two speakers too few and
  // get the default 0x63F.
  if ((mask & ~kDownmixSpeakers) == 0 && static_cast<int>(std::bitset<32>(mask).count()) == channels) return mask;
  return DefaultChannelMask(channels);
}

bool MakeDownmix(int inChannels, uint32_t mask, int outChannels, DownmixMatrix* matrix) {
  *matrix = DownmixMatrix{};
  const uint32_t layout = DownmixLayout(inChannels, mask);
  if (layout == 0 || (outChannels != 1 && outChannels != 2)) return false;
  matrix->inChannels = inChannels;
  matrix->outChannels = outChannels;
  int ch = 0;
  for (uint32_t bit = 1; bit != 0 && ch < inChannels; bit <<= 1) {
    if ((layout & bit) == 0) continue;
    const Weights w = WeightsOf(bit);
    if (outChannels == 1) {
      matrix->coef[0][ch] = w.mono;
    } else {
      matrix->coef[0][ch] = w.left;
      matrix->coef[1][ch] = w.right;
    }
    // The low-frequency channel takes a column too, left at zero, so later channels stay aligned:
    // in 0x70F it is column 3 and the back centre column 4.
    ++ch;
  }
  return true;
}

void Downmix(const DownmixMatrix& matrix, const int16_t* in, int16_t* out, size_t frames) {
#if defined(__SSE2__)
  if (ResampleIsaFamily().Active() >= Isa::Sse2) {
    DownmixSse2(matrix, in, out, frames);
    return;
  }
#endif
  DownmixReference(matrix, in, out, frames);
}

// DownmixSse2 hands its leftover frames to this loop, possibly none, in which case nothing is
// written.
void DownmixReference(const DownmixMatrix& matrix, const int16_t* in, int16_t* out, size_t frames) {
  const int inChannels = matrix.inChannels;
  const int outChannels = matrix.outChannels;
  for (size_t i = 0; i < frames; ++i) {
    const int16_t* frame = in + i * static_cast<size_t>(inChannels);
    for (int o = 0; o < outChannels; ++o) {
      // At most 8 x 8192 x 32768 = 2^31 in magnitude: the sum fits 32 bits.
      int32_t sum = 0;
      for (int c = 0; c < inChannels; ++c) sum += matrix.coef[o][c] * frame[c];
      out[i * static_cast<size_t>(outChannels) + o] = Saturate(sum);
    }
  }
}

}  // namespace mivo
