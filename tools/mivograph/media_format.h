// Media types the host builds and describes: PCM audio, and YUY2, UYVY or YV12 video in a
// VIDEOINFOHEADER.
#pragma once
#include "streams.h"

#include <cstdint>
#include <string>

#include "exact_time.h"

namespace mivograph {

enum class VideoFormat { YUY2, UYVY, YV12 };

bool ParseVideoFormat(const std::string& text, VideoFormat* format);
const char* VideoFormatName(VideoFormat format);
const GUID& VideoSubtype(VideoFormat format);
bool VideoFormatFromSubtype(const GUID& subtype, VideoFormat* format);
// Bytes of one frame; 0 when the size does not suit the format (odd width, or odd height for YV12).
uint32_t VideoFrameBytes(VideoFormat format, int width, int height);

CMediaType MakePcmType(int rate, int channels, int bits);
CMediaType MakeVideoType(VideoFormat format, int width, int height, const Rational& fps);

// "Audio PCM 44100 Hz 2 ch 16 bit", "Video YUY2 640x480 30.000 fps", or the GUIDs.
std::string DescribeMediaType(const AM_MEDIA_TYPE& mt);
// "I420", "NV12", "RGB565", "float" (MEDIASUBTYPE_IEEE_FLOAT), "MP3", ...: a FOURCC subtype by its code,
// a wave format tag by its name, or the GUID.
std::string SubtypeName(const GUID& subtype);
std::string GuidString(const GUID& guid);

}  // namespace mivograph
