// A strict reader of the AVI files the writer makes, for the tests: the RIFF/LIST tree, the
// headers, idx1, the super and standard indexes, and every data chunk cross-checked against
// every index that should name it. Read() returns an error text for the first fault found.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mivo_test {

struct AviChunk {
  uint32_t id = 0;       // '00dc', '01wb' ...
  uint64_t offset = 0;   // of the header
  uint32_t size = 0;
  uint32_t riff = 0;     // which RIFF chunk holds it
  bool key = false;      // from the standard index
};

struct AviStream {
  std::vector<uint8_t> strh, strf;  // the chunks' bytes
  uint32_t type = 0, handler = 0, scale = 0, rate = 0, start = 0, length = 0, suggested = 0, sampleSize = 0;
  int16_t frame[4] = {};
  bool hasIndx = false;
  std::vector<AviChunk> chunks;     // in file order
  std::vector<uint8_t> payload;     // every chunk's bytes, in order
};

struct AviFile {
  uint32_t microSecPerFrame = 0, maxBytesPerSec = 0, flags = 0, totalFrames = 0, streamCount = 0,
           suggested = 0, width = 0, height = 0;
  uint32_t dmlhFrames = 0;
  bool hasDmlh = false, hasIdx1 = false;
  uint32_t riffs = 0;
  uint64_t junkBytes = 0;           // JUNK after the last movi (what a failed write left)
  std::vector<AviStream> streams;
  std::vector<std::string> topOrder;  // 'RIFF AVI ', 'RIFF AVIX' ...
  std::vector<uint32_t> riffSizes;
  uint64_t trailing = 0;            // bytes after the last RIFF, fewer than a chunk header
};

// Empty on success.
std::string ReadAvi(const std::vector<uint8_t>& file, AviFile& out);

std::string FourccText(uint32_t fcc);

}  // namespace mivo_test
