// The pictures the video buffer filter must deliver, computed with the picture routines
// themselves: its 320 x 240 YV12 output for an input frame, and input frames whose bytes differ
// from frame to frame and from place to place.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "media_types.h"
#include "planar.h"

namespace mivo_test {

constexpr int kOutW = 320, kOutH = 240;
constexpr size_t kOutBytes = 115200;

inline size_t InputBytes(const GUID& subtype, int w, int h) {
  return subtype == MEDIASUBTYPE_YV12 ? mivo::Yv12PictureBytes(w, h < 0 ? -h : h)
                                      : mivo::PackedFrameBytes(w, h < 0 ? -h : h);
}

// Bytes that differ from frame to frame and from place to place, so a wrong source byte shows.
inline std::vector<uint8_t> PatternFrame(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(seed * 7919);
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(x >> 23);
  }
  return v;
}

// The output picture the filter must deliver for one input frame: conversion, then scaling
// unless the size is already 320 x 240, then the luma median with chroma left as it is.
inline std::vector<uint8_t> ExpectedOutput(const GUID& subtype, int w, int h, const std::vector<uint8_t>& input) {
  if (h < 0) h = -h;
  std::vector<uint8_t> planar(mivo::Yv12PictureBytes(w, h));
  if (subtype == MEDIASUBTYPE_YUY2) {
    mivo::Yuy2ToYv12(input.data(), 2 * w, planar.data(), w, h);
  } else if (subtype == MEDIASUBTYPE_UYVY) {
    mivo::UyvyToYv12(input.data(), 2 * w, planar.data(), w, h);
  } else {
    memcpy(planar.data(), input.data(), planar.size());
  }
  std::vector<uint8_t> scaled(kOutBytes);
  if (w == kOutW && h == kOutH) {
    memcpy(scaled.data(), planar.data(), kOutBytes);
  } else {
    mivo::ScaleYv12(mivo::PackedYv12(planar.data(), w, h), w, h, scaled.data(), kOutW, kOutH);
  }
  std::vector<uint8_t> out(scaled);
  mivo::Median3x3Luma(scaled.data(), out.data(), kOutW, kOutH);
  return out;
}

}  // namespace mivo_test
