// A minimal uncompressed AVI file (one video stream, every frame a key frame, with an index),
// so tests can feed the platform's AVI Splitter frames whose bytes they know.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mivo_test {

// YUY2 frames of width × height, each width * height * 2 bytes, at rate / scale frames per
// second. Returns false if a frame has the wrong size or the file cannot be written.
bool WriteYuy2AviFile(const std::wstring& path, int width, int height, uint32_t rate, uint32_t scale,
                      const std::vector<std::vector<uint8_t>>& frames);

}  // namespace mivo_test
