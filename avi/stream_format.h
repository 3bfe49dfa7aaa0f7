// The checked description of one stream, from the format a caller delivers: what the stream
// header, the stream format chunk and the chunk ids are made of.
#pragma once
#include <cstdint>
#include <vector>

#include "avi_writer.h"

namespace mivo::avi {

struct StreamFormat {
  bool video = false;
  std::vector<uint8_t> strf;  // the format chunk's bytes
  uint32_t handler = 0;       // strh fccHandler
  uint32_t rate = 0, scale = 0;
  uint32_t sampleSize = 0;    // strh dwSampleSize: 0 for video, nBlockAlign for audio
  bool uncompressed = false;  // video: a DIB (chunks 'db'), else 'dc'
  uint32_t width = 0, height = 0;
  // audio
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  bool silenceKnown = false;  // PCM or float: leading silence can be written
  uint8_t silenceByte = 0;    // 0x80 for 8-bit integer PCM
};

// False for a format that lies about its sizes or has no usable rate.
bool CheckVideo(const VideoFormat& in, StreamFormat& out);
bool CheckAudio(const AudioFormat& in, StreamFormat& out);

}  // namespace mivo::avi
