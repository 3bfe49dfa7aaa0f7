// Files the writer makes, read by ffprobe: streams, codecs, counts, rates, durations. Native
// only; skipped with a message where ffprobe is not installed. The files are small and stay in
// the build tree (the test's working directory) to be looked at.
#include "avi_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "avi_test_media.h"

namespace mivo_test {
namespace {

using mivo::avi::kNoTime;
using mivo::avi::Options;
using mivo::avi::Status;
using mivo::avi::Writer;

// A sink on a real file that can act as a full disk. size_ counts the bytes appended so far and is
// what failAfter is measured against, so Write and Truncate must both keep it right; WriteAt
// overwrites inside it and leaves it alone. Write, Truncate and WriteAt use f_ unchecked, so a
// test asserts ok() before it hands the sink to a Writer.
class FileSink : public mivo::avi::ByteSink {
 public:
  // "wb+" empties a file left by an earlier run, which is why size_ can start at 0.
  explicit FileSink(const std::string& path) : f_(std::fopen(path.c_str(), "wb+")) {}
  ~FileSink() override {
    if (f_) std::fclose(f_);
  }
  bool ok() const { return f_ != nullptr; }
  uint64_t failAfter = UINT64_MAX;  // as a full disk: what fits is written, then the write fails
  // False makes Truncate refuse, so that a test can drive the writer when a broken tail cannot be
  // cut off.
  bool truncatable = true;

  bool Write(const void* p, size_t size) override {
    // The inner min keeps the subtraction from wrapping once size_ has reached failAfter. With
    // failAfter 700001 and 698000 bytes written, a write of 4608 stores 2001 bytes and returns
    // false; the next one stores none.
    const size_t n = size_t(std::min<uint64_t>(size, failAfter - std::min(failAfter, size_)));
    // WriteAt leaves the file position in the middle of the file, so each append seeks to the end
    // first.
    if (std::fseek(f_, 0, SEEK_END) != 0 || std::fwrite(p, 1, n, f_) != n) return false;
    // A short write counts too: Size() then tells where the file really ends after a failure.
    size_ += n;
    return n == size;
  }
  bool Truncate(uint64_t size) override {
    // The flush comes before the cut, or bytes still in the stdio buffer could be written after it
    // and lengthen the file again.
    if (!truncatable || std::fflush(f_) != 0 || ftruncate(fileno(f_), off_t(size)) != 0) return false;
    // A smaller size_ also gives room back under failAfter, so appends after a cut succeed again
    // up to the limit.
    size_ = size;
    return true;
  }
  bool WriteAt(uint64_t offset, const void* p, size_t size) override {
    // A range that reaches past size_ is refused, so an overwrite cannot grow the file unnoticed.
    // failAfter has no say here: a full disk still lets existing bytes be changed.
    return offset + size <= size_ && std::fseek(f_, long(offset), SEEK_SET) == 0 &&
           std::fwrite(p, 1, size, f_) == size;
  }
  uint64_t Size() const override { return size_; }

 private:
  FILE* f_;
  uint64_t size_ = 0;
};

// The shell returns a non-zero status when it finds no such program, so a missing ffprobe and one
// that cannot run look the same here.
bool HaveFfprobe() { return std::system("ffprobe -version >/dev/null 2>&1") == 0; }

// ffprobe's flat output: "streams.stream.0.codec_name" -> "rawvideo" (quotes removed), the text
// appended to text.
void ProbeFlat(const std::string& what, const std::string& path, std::map<std::string, std::string>& out,
               std::string& text) {
  // stderr is joined to stdout so that ffprobe's complaints land in text, where CheckProbe looks
  // for them. The path stands in single quotes for the shell and must not contain one itself.
  const std::string cmd = "ffprobe -v error " + what + " -of flat '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  // With no process out stays as it was, and CheckProbe then reports the expected keys as missing.
  if (!p) return;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::string l(line);
    text += l;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    const size_t eq = l.find('=');
    // A line without '=' is a message, not a value. It is already in text, so nothing is lost by
    // making no key of it.
    if (eq == std::string::npos) continue;
    std::string v = l.substr(eq + 1);
    // The size test keeps a lone quote from being taken for both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    out[l.substr(0, eq)] = v;
  }
  pclose(p);
}

// Times are in ticks of the stream's time base: frame periods for video, samples for PCM. A size
// of 0 marks an empty chunk, a frame time without a picture.
struct Packet {
  int64_t pts, duration, size;
};

// The stream's packets as ffprobe demuxes them (v or a), in its time base.
std::vector<Packet> Packets(const std::string& path, char type) {
  std::vector<Packet> out;
  const std::string cmd = std::string("ffprobe -v error -select_streams ") + type +
                          " -show_entries packet=pts,duration,size -of csv=p=0 '" + path + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  long long pts, duration, size;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    // A line that is not three numbers is skipped, be it an error message or a field without a
    // value, so trouble shows up as packets missing from the result.
    if (std::sscanf(line, "%lld,%lld,%lld", &pts, &duration, &size) == 3) out.push_back({pts, duration, size});
  }
  pclose(p);
  return out;
}

// Adding durations gives samples because a PCM stream's time base is one sample: 1/16000 for the
// files at 16000 Hz.
int64_t AudioSamples(const std::string& path) {
  int64_t n = 0;
  for (const Packet& p : Packets(path, 'a')) n += p.duration;
  return n;
}

// value is compared as text, so it must be spelled as ffprobe prints it: "1.000000", not "1".
struct Expect {
  int stream;  // -1: the file ("format.")
  const char* key;
  std::string value;
};

// Both probes go into one map, which works because their keys start with "streams." and "format.".
// -count_frames makes ffprobe decode the streams, so nb_read_frames is the number of pictures that
// really came out.
void CheckProbe(const std::string& path, const std::vector<Expect>& expected) {
  std::string text;
  std::map<std::string, std::string> probe;
  ProbeFlat("-show_streams -count_frames", path, probe, text);
  ProbeFlat("-show_format", path, probe, text);
  // ffprobe says nothing but the values: no error about the file.
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    EXPECT_NE(text.substr(from, nl - from).find('='), std::string::npos) << text.substr(from, nl - from);
  for (const Expect& e : expected) {
    const std::string key = "streams.stream." + std::to_string(e.stream) + "." + e.key;
    const auto it = probe.find(e.stream < 0 ? std::string("format.") + e.key : key);
    EXPECT_TRUE(it != probe.end() && it->second == e.value)
        << key << " is " << (it == probe.end() ? "missing" : it->second) << ", not " << e.value << "\n"
        << text;
  }
}

// Interleaves video at 30 frames a second with a tenth of a second of audio at every third frame,
// then finishes the file. The ASSERTs return from this helper alone: after a failure here the
// calling test goes on, with the failure recorded.
void WriteVideoAndAudio(Writer& w, int frames, size_t frameBytes, int audioTenths, size_t tenthBytes,
                        int64_t audioStart = 0) {
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> frame = Pattern(frameBytes, uint32_t(i));
    // Times are in units of 100 ns, so frame 15 is at 5000000. Multiplying before dividing keeps
    // the rounding error from adding up over the frames.
    ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), int64_t(i) * 10000000 / 30, true), Status::Ok);
    if (i % 3 == 0 && i / 3 < audioTenths) {
      const std::vector<uint8_t> piece = Pattern(tenthBytes, uint32_t(9000 + i));
      // The first piece alone carries a time; the later ones follow on from it without one.
      ASSERT_EQ(w.WriteAudio(1, piece.data(), piece.size(), i == 0 ? audioStart : kNoTime), Status::Ok);
    }
  }
  // Writes the tenths the video loop had no frame for. 25 frames place nine pieces (frames 0, 3,
  // up to 24), so with ten tenths t starts at 27 / 3 = 9 and adds one; 30 frames place all ten and
  // this loop does nothing.
  for (int t = (frames + 2) / 3; t < audioTenths; ++t) {
    const std::vector<uint8_t> piece = Pattern(tenthBytes, uint32_t(t));
    ASSERT_EQ(w.WriteAudio(1, piece.data(), piece.size(), kNoTime), Status::Ok);
  }
  ASSERT_EQ(w.Finish(), Status::Ok);
}

class AviFfprobe : public testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so no files are written either.
  void SetUp() override {
    if (!HaveFfprobe()) GTEST_SKIP() << "ffprobe is not installed: the files are not read by ffmpeg";
  }
};

TEST_F(AviFfprobe, VideoAndAudio) {
  const std::string path = "avi_ffprobe_yv12_pcm.avi";
  {
    // The block ends before the probe because the sink's destructor closes, and so flushes, the
    // file. The writer is declared after the sink it refers to and is therefore destroyed first.
    FileSink sink(path);
    ASSERT_TRUE(sink.ok());
    Writer w(sink);
    ASSERT_EQ(w.AddVideo(Yv12(64, 48)), 0);
    ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
    // A 64x48 YV12 picture takes 4608 bytes, and a tenth of a second at 16000 Hz in 16-bit mono
    // takes 3200. Ten tenths make the 16000 samples checked below.
    WriteVideoAndAudio(w, 30, 64 * 48 * 3 / 2, 10, 3200);
  }
  CheckProbe(path, {{0, "codec_type", "video"}, {0, "codec_name", "rawvideo"}, {0, "pix_fmt", "yuv420p"},
                    {0, "width", "64"}, {0, "height", "48"}, {0, "r_frame_rate", "30/1"},
                    {0, "nb_read_frames", "30"}, {0, "duration", "1.000000"}, {0, "start_time", "0.000000"},
                    {1, "codec_type", "audio"}, {1, "codec_name", "pcm_s16le"}, {1, "sample_rate", "16000"},
                    {1, "channels", "1"}, {1, "time_base", "1/16000"}, {1, "nb_frames", "16000"},
                    {1, "start_time", "0.000000"}, {-1, "duration", "1.000000"}});
  EXPECT_EQ(AudioSamples(path), 16000);
}

// ffprobe reads the AVIX chunks through the super and standard indexes.
TEST_F(AviFfprobe, OpenDml) {
  const std::string path = "avi_ffprobe_opendml.avi";
  uint32_t riffs = 0;
  {
    FileSink sink(path);
    ASSERT_TRUE(sink.ok());
    Options o;
    // A limit this small forces many RIFF chunks out of a short recording.
    o.riffLimit = 64 * 1024;
    Writer w(sink, o);
    ASSERT_EQ(w.AddVideo(Yv12(64, 48)), 0);
    ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
    WriteVideoAndAudio(w, 300, 64 * 48 * 3 / 2, 100, 3200);
    riffs = w.riffCount();
  }
  // The payload is 300 * 4608 + 100 * 3200 = 1702400 bytes, about 26 times the limit. The bound of
  // 20 leaves room for how the writer splits it.
  EXPECT_GE(riffs, 20u);
  CheckProbe(path, {{0, "codec_name", "rawvideo"}, {0, "nb_read_frames", "300"}, {0, "duration", "10.000000"},
                    {1, "codec_name", "pcm_s16le"}, {1, "nb_frames", "160000"}, {-1, "duration", "10.000000"}});
  EXPECT_EQ(AudioSamples(path), 160000);
}

// Dropped frames keep the later ones' times; audio that starts late starts with silence.
TEST_F(AviFfprobe, GapsAndLateAudio) {
  const std::string path = "avi_ffprobe_gaps.avi";
  {
    FileSink sink(path);
    ASSERT_TRUE(sink.ok());
    Writer w(sink);
    ASSERT_EQ(w.AddVideo(Yv12(64, 48)), 0);
    ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
    const std::vector<uint8_t> frame = Pattern(64 * 48 * 3 / 2, 1);
    for (int i = 0; i < 30; ++i) {
      // Frames 10 to 19 are not delivered; frame 20 then arrives ten periods late, and the writer
      // has to fill the hole.
      if (i >= 10 && i < 20) continue;
      ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), int64_t(i) * 10000000 / 30, true), Status::Ok);
    }
    const std::vector<uint8_t> half = Pattern(16000, 2);
    // Half a second of sound stamped 0.5 s: the writer owes 8000 samples, or 16000 bytes, of
    // silence before it.
    ASSERT_EQ(w.WriteAudio(1, half.data(), half.size(), 5000000), Status::Ok);
    ASSERT_EQ(w.Finish(), Status::Ok);
    EXPECT_EQ(w.emptyChunks(0), 10u);
    EXPECT_EQ(w.silenceBytes(1), 16000u);
  }
  // 20 pictures in 30 frame times; the empty chunks are packets without a picture.
  CheckProbe(path, {{0, "nb_frames", "30"}, {0, "nb_read_frames", "20"}, {0, "duration", "1.000000"},
                    {1, "start_time", "0.000000"}, {1, "nb_frames", "16000"}, {-1, "duration", "1.000000"}});
  std::vector<int64_t> pictures;
  for (const Packet& p : Packets(path, 'v'))
    if (p.size) pictures.push_back(p.pts);
  std::vector<int64_t> expected;
  for (int i = 0; i < 30; ++i)
    if (i < 10 || i >= 20) expected.push_back(i);
  EXPECT_EQ(pictures, expected);
  // The delivered sound begins half a second in: a packet starts there, after 8000 samples of silence.
  int64_t at = -1;
  for (const Packet& p : Packets(path, 'a'))
    if (p.pts == 8000) at = p.pts;
  EXPECT_EQ(at, 8000);
  EXPECT_EQ(AudioSamples(path), 16000);
}

// Video that starts after the audio begins with empty chunks: its first picture keeps its time.
TEST_F(AviFfprobe, LateVideo) {
  const std::string path = "avi_ffprobe_late_video.avi";
  {
    FileSink sink(path);
    ASSERT_TRUE(sink.ok());
    Writer w(sink);
    ASSERT_EQ(w.AddVideo(Yv12(64, 48)), 0);
    ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
    const std::vector<uint8_t> second = Pattern(32000, 2);
    // The whole second of audio goes in before the first frame, which arrives stamped 0.5 s and so
    // belongs in slot 15.
    ASSERT_EQ(w.WriteAudio(1, second.data(), second.size(), 0), Status::Ok);
    const std::vector<uint8_t> frame = Pattern(64 * 48 * 3 / 2, 1);
    for (int i = 15; i < 30; ++i)
      ASSERT_EQ(w.WriteVideo(0, frame.data(), frame.size(), int64_t(i) * 10000000 / 30, true), Status::Ok);
    ASSERT_EQ(w.Finish(), Status::Ok);
    EXPECT_EQ(w.emptyChunks(0), 15u);
  }
  CheckProbe(path, {{0, "nb_frames", "30"}, {0, "nb_read_frames", "15"}, {0, "start_time", "0.000000"},
                    {1, "start_time", "0.000000"}, {-1, "duration", "1.000000"}});
  std::vector<int64_t> pictures;
  for (const Packet& p : Packets(path, 'v'))
    if (p.size) pictures.push_back(p.pts);
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(pictures.front(), 15);
  EXPECT_EQ(pictures.size(), 15u);
}

// A disk full in the middle of the recording: ffprobe reads what the writer kept, with the
// sizes cut off by the sink or covered by a JUNK chunk where it cannot.
TEST_F(AviFfprobe, AFailedWriteLeavesAFileThatReads) {
  for (bool truncatable : {true, false}) {
    SCOPED_TRACE(truncatable ? "truncated" : "junk");
    const std::string path = std::string("avi_ffprobe_failed_") + (truncatable ? "cut" : "junk") + ".avi";
    uint64_t frames = 0, samples = 0;
    {
      FileSink sink(path);
      ASSERT_TRUE(sink.ok());
      // Chunks in a RIFF file end at even offsets, so an odd limit makes the disk fill up inside a
      // chunk, not neatly between two.
      sink.failAfter = 700001;
      sink.truncatable = truncatable;
      Options o;
      o.riffLimit = 64 * 1024;
      Writer w(sink, o);
      ASSERT_EQ(w.AddVideo(Yv12(64, 48)), 0);
      ASSERT_EQ(w.AddAudio(Pcm(16000, 1, 16)), 1);
      Status s = Status::Ok;
      for (int i = 0; i < 300 && s == Status::Ok; ++i) {
        const std::vector<uint8_t> frame = Pattern(64 * 48 * 3 / 2, uint32_t(i));
        s = w.WriteVideo(0, frame.data(), frame.size(), int64_t(i) * 10000000 / 30, true);
        // 1066 bytes are 533 samples, about the thirtieth of a second that one frame lasts.
        const std::vector<uint8_t> piece = Pattern(1066, uint32_t(i));
        // Audio is written only if the video write succeeded, so s keeps the first failure and the
        // loop stops on it.
        if (s == Status::Ok) s = w.WriteAudio(1, piece.data(), piece.size(), kNoTime);
      }
      EXPECT_EQ(s, Status::WriteFailed);
      // Finish still reports the failure, yet it must leave a readable file. The counts are taken
      // after it, so they are what the writer claims the file holds.
      EXPECT_EQ(w.Finish(), Status::WriteFailed);
      frames = w.chunks(0);
      samples = w.bytes(1) / 2;
      // One round takes about 5700 bytes with headers, so some 120 rounds fit before the limit.
      // This guards against a writer that drops far more than the broken tail.
      EXPECT_GT(frames, 100u);
    }
    CheckProbe(path, {{0, "nb_read_frames", std::to_string(frames)}, {1, "nb_frames", std::to_string(samples)}});
    EXPECT_EQ(uint64_t(AudioSamples(path)), samples);
  }
}

TEST_F(AviFfprobe, PictureAndSoundFormats) {
  struct Case {
    const char* name;
    uint32_t compression;
    uint16_t bits;
    const char* pixFmt;
    std::vector<uint8_t> wave;
    const char* codec;
    const char* channels;
  };
  // An extensible header is 18 bytes plus the 22 announced here, 40 in all. The sub-format fills
  // the last 16, from offset 24, and ffprobe must name the codec from it because the tag 0xFFFE
  // does not tell.
  std::vector<uint8_t> extensible = WaveFormat(0xFFFE, 2, 48000, 16, 22);
  Le(extensible, 18, 16, 2);  // wValidBitsPerSample
  Le(extensible, 20, 3, 4);   // front left and right
  const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  std::copy(pcmGuid, pcmGuid + 16, extensible.begin() + 24);
  const Case cases[] = {
      {"yuy2", Fcc("YUY2"), 16, "yuyv422", WaveFormat(1, 2, 44100, 16), "pcm_s16le", "2"},
      {"uyvy", Fcc("UYVY"), 16, "uyvy422", WaveFormat(1, 1, 8000, 8), "pcm_u8", "1"},
      {"rgb24", 0, 24, "bgr24", extensible, "pcm_s16le", "2"},
      {"rgb32", 0, 32, "bgra", WaveFormat(3, 1, 48000, 32), "pcm_f32le", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("avi_ffprobe_") + c.name + ".avi";
    // 256, 384 or 512 bytes for 16, 24 and 32 bits. Sixteen pixels of 24 bits make a row of 48
    // bytes, already a multiple of four, so no row padding is needed.
    const size_t frameBytes = size_t(16 * 8 * c.bits / 8);
    {
      FileSink sink(path);
      ASSERT_TRUE(sink.ok());
      Writer w(sink);
      mivo::avi::VideoFormat vf;
      vf.bitmapInfo = BitmapInfo(16, 8, c.compression, c.bits, uint32_t(frameBytes));
      // 400000 units of 100 ns are 1/25 s. The helper still stamps frames a thirtieth apart, and
      // the test expects all 25 to be kept, one per period.
      vf.framePeriod = 400000;
      ASSERT_EQ(w.AddVideo(vf), 0);
      ASSERT_EQ(w.AddAudio({c.wave}), 1);
      // The average bytes per second, little-endian from offset 8 of the wave format. Three bytes
      // are enough as the rates here stay below 2^24: 16-bit stereo at 44100 Hz gives 176400, so
      // 17640 per tenth.
      const uint32_t avg = uint32_t(c.wave[8] | c.wave[9] << 8 | c.wave[10] << 16);
      WriteVideoAndAudio(w, 25, frameBytes, 10, avg / 10);
    }
    CheckProbe(path, {{0, "pix_fmt", c.pixFmt}, {0, "r_frame_rate", "25/1"}, {0, "nb_read_frames", "25"},
                      {1, "codec_name", c.codec}, {1, "channels", c.channels}, {-1, "duration", "1.000000"}});
  }
}

}  // namespace
}  // namespace mivo_test
