// What the AVI writer's tests share: a sink in memory that can fail after N bytes, and the
// formats the tests' streams use.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "avi_writer.h"

namespace mivo_test {

// Grows only through Write: WriteAt patches bytes already stored and Truncate only shortens. Both
// ignore failed, so headers can still be patched after a Write has failed.
class MemorySink : public mivo::avi::ByteSink {
 public:
  std::vector<uint8_t> data;
  uint64_t failAfter = UINT64_MAX;  // a write past this many bytes stores what fits, then fails
  bool truncatable = true;
  bool failed = false;
  int writesAfterFailure = 0;

  bool Write(const void* p, size_t size) override {
    if (failed) {
      ++writesAfterFailure;
      return false;
    }
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // A write that ends exactly at failAfter succeeds. With failAfter 100 and 90 bytes held, a
    // 16-byte write stores 10, sets failed and returns false.
    if (data.size() + size > failAfter) {
      data.insert(data.end(), b, b + (failAfter - data.size()));
      failed = true;
      return false;
    }
    data.insert(data.end(), b, b + size);
    return true;
  }
  bool WriteAt(uint64_t offset, const void* p, size_t size) override {
    // Subtracting from the stored size keeps a huge offset from wrapping round in offset + size
    // and passing the check.
    if (offset > data.size() || size > data.size() - offset) return false;
    std::memcpy(data.data() + offset, p, size);
    return true;
  }
  uint64_t Size() const override { return data.size(); }
  bool Truncate(uint64_t size) override {
    if (!truncatable || size > data.size()) return false;
    data.resize(size_t(size));
    return true;
  }
};

// Overwrites in place, lowest byte first; v must already reach at + bytes, as nothing here grows
// it.
inline void Le(std::vector<uint8_t>& v, size_t at, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}

// The first character lands in the lowest byte, so Le stores the four in reading order. The
// uint8_t casts keep a negative char from sign-extending over the other bytes.
inline uint32_t Fcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// A BITMAPINFOHEADER: compression 0 (BI_RGB) or a FOURCC.
inline std::vector<uint8_t> BitmapInfo(int32_t width, int32_t height, uint32_t compression, uint16_t bits,
                                       uint32_t imageSize) {
  std::vector<uint8_t> b(40, 0);
  Le(b, 0, 40, 4);
  Le(b, 4, uint32_t(width), 4);
  Le(b, 8, uint32_t(height), 4);
  Le(b, 12, 1, 2);
  Le(b, 14, bits, 2);
  Le(b, 16, compression, 4);
  Le(b, 20, imageSize, 4);
  return b;
}

inline mivo::avi::VideoFormat Yv12(int32_t w, int32_t h, uint32_t rate = 30, uint32_t scale = 1) {
  mivo::avi::VideoFormat f;
  f.bitmapInfo = BitmapInfo(w, h, Fcc("YV12"), 12, uint32_t(w * h * 3 / 2));
  // In units of 100 ns, rounded down: 30/1 gives 333333.
  f.framePeriod = int64_t(10000000) * scale / rate;
  f.rate = rate;
  f.scale = scale;
  return f;
}

inline std::vector<uint8_t> WaveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                       uint16_t cbSize = 0) {
  std::vector<uint8_t> w(18 + cbSize, 0);
  // Two channels of 16 bits make a block of 4 bytes, and at 44100 Hz 176400 bytes a second.
  const uint16_t block = uint16_t(channels * bits / 8);
  Le(w, 0, tag, 2);
  Le(w, 2, channels, 2);
  Le(w, 4, rate, 4);
  Le(w, 8, rate * block, 4);
  Le(w, 12, block, 2);
  Le(w, 14, bits, 2);
  Le(w, 16, cbSize, 2);
  return w;
}

inline mivo::avi::AudioFormat Pcm(uint32_t rate, uint16_t channels, uint16_t bits) {
  return {WaveFormat(1, channels, rate, bits)};
}

// Bytes that differ from chunk to chunk and from stream to stream.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : v) {
    x = x * 1103515245u + 12345u;
    // The low bits of a generator modulo 2^32 repeat after few steps, so the top byte is taken.
    b = uint8_t(x >> 24);
  }
  return v;
}

}  // namespace mivo_test
