// What the platform's AVI Splitter and our frame pacer make of a 30 fps AVI file: the splitter's
// time for each frame, and which frames a pacer at a target rate keeps (each at most once).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame_pacer.h"

namespace mivo_test {

// The splitter stamps frame k of a 30 fps stream at k / 30 s, truncated to 100-ns units.
inline int64_t SplitterFrameStart(int k) { return k * 10000000LL / 30; }

// Frames of a 30 fps stream that a pacer at rate (no faster than 30) keeps, in order.
inline std::vector<int> FramesKeptByPacer(int frames, double rate) {
  std::vector<int> kept;
  mivo::FramePacer pacer;
  pacer.Reset(0.0, mivo::kMaxCopies, rate);
  for (int k = 0; k < frames; ++k) {
    const int n = pacer.CopiesFor(mivo::SecondsFromReferenceTime(SplitterFrameStart(k)));
    EXPECT_LE(n, 1) << "frame " << k << " repeated";
    if (n == 1) kept.push_back(k);
  }
  return kept;
}

}  // namespace mivo_test
