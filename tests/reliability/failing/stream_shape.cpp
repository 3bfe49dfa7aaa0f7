/*
 * Builds reproducible test streams from a filter's kind and a seed. MakeShape sets type and buffer
 * size, draws the stream's layout from one generator and fills each payload from another, so equal
 * arguments give equal streams.
 */
#include "stream_shape.h"

#include "media_types.h"

namespace mivo_test {

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr REFERENCE_TIME kFrameTime = 500000;  // 20 fps: the frame eater repeats, the video buffer drops
constexpr long kFrameBytes = kWidth * kHeight * 2;
constexpr REFERENCE_TIME kBlockTime = 1000000;  // 100 ms of 44.1 kHz stereo
constexpr long kBlockBytes = 4410 * 4;

struct Lcg {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps by definition. Next drops the low 8 bits, the least random ones in
    // such a generator.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

}  // namespace

long StreamShape::Samples() const {
  long n = 0;
  for (const ShapeStep& step : steps) n += step.segment ? 0 : 1;
  return n;
}

void MakeShape(const LibraryFilter& filter, uint32_t seed, StreamShape* shape) {
  shape->seed = seed;
  shape->type = filter.video ? VideoType(MEDIASUBTYPE_YUY2, kWidth, kHeight, kFrameTime) : PcmType(44100, 2);
  shape->bufferSize = filter.video ? kFrameBytes : kBlockBytes;
  shape->steps.clear();
  const REFERENCE_TIME period = filter.video ? kFrameTime : kBlockTime;
  Lcg rng{seed * 2654435761u + 1};
  const bool fixed = seed == 0;
  // Shape 0 draws nothing: six samples, the type on sample 2, a second segment before sample 4.
  // Others have 2 to 9 samples, and -1 means none.
  const int samples = fixed ? 6 : 2 + static_cast<int>(rng.Next() % 8);
  const int typed = fixed ? 2 : (rng.Next() % 2 ? static_cast<int>(rng.Next() % samples) : -1);
  const int segmentAt = fixed ? 4 : (rng.Next() % 3 == 0 ? 1 + static_cast<int>(rng.Next() % samples) : -1);
  ShapeStep begin;
  begin.segment = true;
  shape->steps.push_back(begin);
  REFERENCE_TIME t = 0;
  for (int i = 0; i < samples; ++i) {
    if (i == segmentAt) shape->steps.push_back(begin);
    ShapeStep step;
    SampleSpec& s = step.sample;
    s.payload.resize(static_cast<size_t>(shape->bufferSize));
    // Seeded per sample, so payload bytes use up no draws of rng.
    Lcg bytes{seed * 31u + static_cast<uint32_t>(i) * 7919u + 17u};
    for (uint8_t& b : s.payload) b = static_cast<uint8_t>(bytes.Next());
    s.start = t;
    s.stop = t + period;
    s.discontinuity = i == 0;
    s.preroll = !fixed && i == 0 && rng.Next() % 4 == 0;
    if (i == typed) s.attachedType = &shape->type;
    shape->steps.push_back(step);
    // Doubling the step leaves a gap: a video sample ending at 500000 is then followed by one
    // starting at 1000000.
    t += (!fixed && rng.Next() % 4 == 0) ? 2 * period : period;
  }
}

}  // namespace mivo_test
