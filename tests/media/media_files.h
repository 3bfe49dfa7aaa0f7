// The real-media files the test's set-up step writes (prepare_media.sh): where they are, what
// each holds, and what ffprobe and ffmpeg's own scaler say about them.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace mivo_test {

enum class Stream { Video, Audio };

struct MediaFile {
  const char* name;
  bool video, audio;
  // The platform stamps an MPEG program stream's samples on the file's own clock (from 0.53 s
  // here) but ends the streams at the file's duration counted from zero (1.93 s): it delivers 42 of
  // the 60 pictures and 1 of the 2 seconds of sound, fewer than ffprobe counts.
  bool platformEndsEarly;
};

// Every file make_media.sh writes, with the streams it holds.
inline const MediaFile kMediaFiles[] = {
    {"h264_aac_642x362.mp4", true, true, false},    {"h264_aac_854x480.mkv", true, true, false},
    {"h264_1366x768_vfr.mp4", true, true, false},   {"h264_1920x1080_5994.mp4", true, false, false},
    {"h264_1280x720_23976.mkv", true, false, false}, {"mpeg2_mp2_720x480.mpg", true, true, true},
    {"mjpeg_pcm_642x362.avi", true, true, false},   {"dv_pcm_720x480.avi", true, true, false},
    {"tone_44100.mp3", false, true, false},         {"tone51_48000.aac", false, true, false},
    {"tone51_48000.mkv", false, true, false},       {"tone51_48000.wav", false, true, false},
    {"float_48000.wav", false, true, false},
};
const MediaFile& FileNamed(const char* name);

// One stream of one file: a test case.
struct MediaStream {
  const char* file;
  Stream stream;
};
inline void PrintTo(const MediaStream& s, std::ostream* os) {
  *os << s.file << (s.stream == Stream::Video ? " video" : " audio");
}
std::vector<MediaStream> VideoStreams();
std::vector<MediaStream> AudioStreams();
// A case's name for GoogleTest: the file name with its punctuation as underscores, and the stream.
std::string StreamName(const MediaStream& s);

// What ffprobe says about a file.
struct Probe {
  bool video = false, audio = false;
  int width = 0, height = 0;
  std::string pixelFormat;
  bool interlaced = false;
  std::vector<double> frames;  // presentation times in seconds, in the order shown
  int rate = 0, channels = 0;
  int64_t samples = 0;  // per channel, as ffmpeg's decoder gives them
  double AudioSeconds() const { return rate ? static_cast<double>(samples) / rate : 0.0; }
  // The pictures the platform's decoder shows, in seconds from the first: one per frame, and for
  // interlaced video one per field (the second half a frame after the first).
  std::vector<double> Pictures() const;
  // The span of count of those pictures: from the first one's time to the end of the last, the
  // average picture duration after it.
  double PictureSeconds(size_t count) const;
};

// The folder the set-up step wrote, beside the build's bin folder; empty when it is missing.
std::wstring MediaDirectory();
std::wstring MediaPath(const char* file);
// Reads NAME.probe; false when it is missing or unreadable.
bool ReadProbe(const char* file, Probe* probe);

constexpr int kReferenceWidth = 320, kReferenceHeight = 240;
constexpr size_t kReferenceFrameBytes = kReferenceWidth * kReferenceHeight * 3 / 2;
// ffmpeg's 320 × 240 picture of each frame of the file's video (NAME.y320), in the probe's frame
// order: a 4:2:0 picture per frame, luma first. Empty when it is missing.
std::vector<uint8_t> ReadReference(const char* file);

}  // namespace mivo_test
