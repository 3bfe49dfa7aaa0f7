// What the filters must make of what the platform's decoders deliver: the frame pacer's schedule
// over the delivered times, picture likeness (PSNR) against ffmpeg's own scaling, and the
// duration and level of audio.
#pragma once
#include <cstdint>
#include <vector>

#include "sample_log.h"

namespace mivo_test {

// One output sample of a pacing filter: its times and the input sample it copies.
struct PacedSample {
  REFERENCE_TIME start, stop;
  size_t input;
};
// What a pacer at rate (reset at the first input, at most 30 copies a frame) makes of the input
// times: with spacedCopies copy k of a frame is stamped k frame durations later (the frame
// eater), otherwise every copy keeps the input's times (the video buffer filter).
std::vector<PacedSample> Paced(const std::vector<LoggedSample>& input, double rate, bool spacedCopies);

// PSNR in dB of two planes of count bytes; 99 when they are equal.
double Psnr(const uint8_t* a, const uint8_t* b, size_t count);

// A planar 4:2:0 picture's planes as a type lays them out: rows of the luma plane, then the two
// chroma planes, rows as wide as the width or padded to 4 bytes (what biSizeImage shows).
struct PlanarLayout {
  int width = 0, height = 0;
  size_t lumaStride = 0, chromaStride = 0, firstChroma = 0, secondChroma = 0;
};
// False when the type is no 4:2:0 VIDEOINFOHEADER whose image size either layout explains.
bool PlanarLayoutOf(const AM_MEDIA_TYPE& type, PlanarLayout* layout);
// The rows of the picture a 4:2:0 type's samples carry, padding left out; empty for other types.
std::vector<HashedRows> VisibleRows(const AM_MEDIA_TYPE& type);
// One plane of width × height at stride, scaled to outWidth × outHeight by nearest neighbour.
std::vector<uint8_t> ScaledPlane(const uint8_t* plane, int width, int height, size_t stride, int outWidth,
                                 int outHeight);

// Seconds of PCM or float audio in the samples' bytes, by the type's WAVEFORMATEX.
double AudioSeconds(const std::vector<LoggedSample>& samples, const AM_MEDIA_TYPE& type);
// Root mean square of 16-bit samples kept with their payloads, as a fraction of full scale.
double Rms16(const std::vector<LoggedSample>& samples);
// Amplitude, as a fraction of full scale, of the tone at frequency in mono 16-bit samples at rate.
double ToneAmplitude16(const std::vector<LoggedSample>& samples, int rate, double frequency);

}  // namespace mivo_test
