#pragma once
// The channel layer's passes between interleaved 16-bit frames and one array per channel. At
// the kernels' speed they are a sixth of a stereo block's time, so each instruction set has its
// own form; every form gives the same samples.
#include <cstdint>

#include "resample_kernels.h"

struct FramePasses {
  // Both channels of stereo frames into their own arrays.
  void (*split_stereo)(int16_t* left, int16_t* right, const int16_t* from, int frames);
  // The left sample of each stereo frame.
  void (*split_left)(int16_t* left, const int16_t* from, int frames);
  // Two arrays into stereo frames, left first.
  void (*join_stereo)(int16_t* to, const int16_t* left, const int16_t* right, int frames);
};

// The plain loops for Reference; otherwise the widest form that isa and the build allow.
const FramePasses& frame_passes(ResampleIsa isa);

// The plain loops; the vector forms finish their last frames with them.
void frames_split_stereo_plain(int16_t* left, int16_t* right, const int16_t* from, int frames);
void frames_split_left_plain(int16_t* left, const int16_t* from, int frames);
void frames_join_stereo_plain(int16_t* to, const int16_t* left, const int16_t* right, int frames);

#if defined(__i386__) || defined(__x86_64__)
void frames_split_stereo_avx2(int16_t* left, int16_t* right, const int16_t* from, int frames);
void frames_split_left_avx2(int16_t* left, const int16_t* from, int frames);
void frames_join_stereo_avx2(int16_t* to, const int16_t* left, const int16_t* right, int frames);
#endif
