// mivograph's filesrc on files a real encoder made (tests/mivograph/mivograph_media_test.sh writes them
// and what ffprobe counts in them): each runs into nullsink and, stream by stream, into each
// library filter, through the platform's own source, parser and decoders; the summary names what
// the platform inserted; stream= picks a stream by kind or number and names what a file lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <filter_profiles.h>

#include "cli_media_case.h"
#include "run_mivograph.h"

using namespace mivo_test;

namespace {

// Wine's parser for everything but the WAVE and AVI files its own parsers describe whole; with
// the GStreamer plug-ins it also decodes.
const char kPlatformSplitter[] = "GStreamer splitter filter";

struct MediaFile {
  std::string name;
  std::string videoCodec;  // "-" without video
  long videoFrames = 0;    // ffprobe's count of the first video stream
  bool audio = false;
  double duration = 0;  // seconds, the container's
  bool Video() const { return videoCodec != "-"; }
  int Streams() const { return (Video() ? 1 : 0) + (audio ? 1 : 0); }
  // The platform's decoders give every frame ffprobe counts for these; its MPEG-2 decoding
  // starts at the first frames it can show whole, and its DV decoding gives 59.94 fields a second.
  bool ExactFrames() const { return videoCodec == "h264" || videoCodec == "mjpeg" || videoCodec == "rawvideo"; }
  std::string Ext() const { return name.substr(name.rfind('.') + 1); }
  // From an MPEG program stream the platform gives about 1.4 s of the 2 s video and 1 s of the
  // audio, from 0.53 s on (the muxer's 0.5 s preload); every other file as long as it is.
  bool WholeDuration() const { return Ext() != "mpg"; }
  // What filesrc puts first on the file: the WAVE Parser or AVI Splitter where it describes every
  // stream, else the platform's choice.
  std::string Splitter() const {
    if (Ext() == "wav") return "WAVE Parser";
    if (videoCodec == "rawvideo") return "AVI Splitter";
    return kPlatformSplitter;
  }
};

std::string MediaDir() {
  const char* dir = getenv("MIVO_MEDIA_DIR");
  return dir && *dir ? std::string(dir) + "/" : std::string();
}

std::vector<MediaFile> ReadProbe() {
  std::vector<MediaFile> files;
  std::ifstream in(MediaDir() + "probe.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    MediaFile f;
    int audio = 0;
    if (fields >> f.name >> f.videoCodec >> f.videoFrames >> audio >> f.duration) {
      f.audio = audio != 0;
      files.push_back(f);
    }
  }
  return files;
}

#define REQUIRE_MEDIA(files)                                                                          \
  if (MediaDir().empty()) GTEST_SKIP() << "no MIVO_MEDIA_DIR: run through tests/mivograph/mivograph_media_test.sh"; \
  const std::vector<MediaFile> files = ReadProbe();                                                    \
  ASSERT_FALSE(files.empty()) << MediaDir() << "probe.txt lists no file"

const MediaFile* Find(const std::vector<MediaFile>& files, const std::string& name) {
  for (const MediaFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

std::vector<std::string> OwnErrorLines(const std::string& err) {
  std::vector<std::string> own;
  for (const std::string& line : Lines(err))
    if (line.compare(0, 10, "mivograph:") == 0) own.push_back(line);
  return own;
}

// The summary's row of one element: samples in, samples out, bytes out ("-" where not counted).
struct Row {
  bool found = false;
  std::string in, out, bytes;
  long In() const { return std::atol(in.c_str()); }
  long Out() const { return std::atol(out.c_str()); }
};

Row SummaryRow(const std::string& text, const std::string& label) {
  Row row;
  for (const std::string& line : Lines(text)) {
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first) || first != label) continue;
    if (fields >> row.in >> row.out >> row.bytes) row.found = true;
    return row;
  }
  return row;
}

// The summary's line for filesrc: "filesrc: stream K of N (TYPE), through NAMES".
std::string FileSourceLine(const std::string& text) {
  for (const std::string& line : Lines(text))
    if (line.compare(0, 16, "filesrc: stream ") == 0) return line;
  return std::string();
}

std::string Through(const std::string& line) {
  size_t at = line.rfind("), through ");
  return at == std::string::npos ? std::string() : line.substr(at + 11);
}

double MediaTime(const std::string& text) {
  for (const std::string& line : Lines(text)) {
    size_t at = line.find(", media time ");
    if (line.compare(0, 10, "wall time ") == 0 && at != std::string::npos) return std::atof(line.c_str() + at + 13);
  }
  return -1;
}

// The last stop time that reached nullsink: the file's end, within 0.15 s.
void ExpectMediaTime(const MediaFile& f, const std::string& out) {
  double t = MediaTime(out);
  if (f.WholeDuration()) {
    EXPECT_NEAR(t, f.duration, 0.15) << out;
  } else {
    EXPECT_GT(t, 0.5) << out;
    EXPECT_LT(t, f.duration + 0.6) << out;
  }
}

Result RunPipeline(const std::string& pipeline) { return RunMivograph({"run", pipeline}, 30000); }

std::string Path(const MediaFile& f) { return "'" + MediaDir() + f.name + "'"; }

}  // namespace

TEST(CliMedia, EveryFileRunsIntoNullsinkThroughWhatThePlatformInserts) {
  REQUIRE_MEDIA(files);
  for (const MediaFile& f : files) {
    SCOPED_TRACE(f.name);
    Result r = RunPipeline("filesrc path=" + Path(f) + " ! nullsink");
    ASSERT_TRUE(r.finished) << "still running";
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(OwnErrorLines(r.err).empty()) << r.err;
    // nullsink takes any stream, so the first one is it: the video where there is video.
    std::string line = FileSourceLine(r.out);
    const std::string start = "filesrc: stream 0 of " + std::to_string(f.Streams()) + (f.Video() ? " (Video " : " (Audio ");
    EXPECT_EQ(line.compare(0, start.size(), start), 0) << r.out;
    EXPECT_EQ(Through(line), f.Splitter()) << r.out;
    Row sink = SummaryRow(r.out, "nullsink");
    ASSERT_TRUE(sink.found) << r.out;
    EXPECT_EQ(SummaryRow(r.out, "filesrc").out, sink.in) << "the source's count is what nullsink took";
    if (f.Video() && f.ExactFrames()) {
      EXPECT_EQ(sink.In(), f.videoFrames) << r.out;
    } else if (f.Video()) {
      EXPECT_GE(sink.In(), f.videoFrames / 2) << r.out;
      EXPECT_LE(sink.In(), f.videoFrames * 2) << r.out;
    }
    EXPECT_GT(sink.In(), 0) << r.out;
    ExpectMediaTime(f, r.out);
  }
}

// Each stream into each library filter that takes its kind: the pipeline runs to its end, the
// filter sees the whole stream, and what comes out spans the file.
TEST(CliMedia, EachStreamRunsIntoEachLibraryFilter) {
  REQUIRE_MEDIA(files);
  struct FilterCase {
    const char* filter;
    bool video;
    SamplesOut out;
  };
  // Each filter's kinds, from its own row or its profile's medium, in the class table's order.
  std::vector<FilterCase> kFilters;
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    const bool wave = record->medium == mivo::TestMedium::Wave;
    CliMediaCase row = {record->shortName, !wave, wave, SamplesOut::Some};
    for (const CliMediaCase& own : CliMediaCaseRows()) {
      if (std::string(own.filter) == record->shortName) row = own;
    }
    if (row.video) kFilters.push_back({row.filter, true, row.out});
    if (row.audio) kFilters.push_back({row.filter, false, row.out});
  }
  for (const MediaFile& f : files) {
    for (const FilterCase& c : kFilters) {
      if (c.video ? !f.Video() : !f.audio) continue;
      const std::string what = f.name + " stream=" + (c.video ? "video" : "audio") + " into " + c.filter;
      SCOPED_TRACE(what);
      Result r = RunPipeline("filesrc path=" + Path(f) + " stream=" + (c.video ? "video" : "audio") + " ! " + c.filter +
                     " ! nullsink");
      ASSERT_TRUE(r.finished) << "still running";
      ASSERT_EQ(r.exitCode, 0u) << r.err;
      std::string line = FileSourceLine(r.out);
      const int index = c.video || !f.Video() ? 0 : 1;  // the files hold video first
      const std::string start = "filesrc: stream " + std::to_string(index) + " of " + std::to_string(f.Streams()) +
                                (c.video ? " (Video " : " (Audio ");
      EXPECT_EQ(line.compare(0, start.size(), start), 0) << r.out;
      EXPECT_FALSE(Through(line).empty()) << r.out;
      Row row = SummaryRow(r.out, c.filter), sink = SummaryRow(r.out, "nullsink");
      ASSERT_TRUE(row.found && sink.found) << r.out;
      EXPECT_GT(row.In(), 0) << r.out;
      EXPECT_EQ(sink.In(), row.Out()) << r.out;
      if (c.video && f.ExactFrames()) {
        EXPECT_EQ(row.In(), f.videoFrames) << r.out;
      }
      if (c.out == SamplesOut::OnePerIn) {
        // One sample out for every sample in (the resampler too: more channels are mixed down).
        EXPECT_EQ(row.Out(), row.In()) << r.out;
      } else if (c.out == SamplesOut::Fewer) {
        // Paced to 15 fps from faster sources: fewer frames, and some.
        EXPECT_GT(row.Out(), 0) << r.out;
        EXPECT_LT(row.Out(), row.In()) << r.out;
      } else {
        EXPECT_GT(row.Out(), 0) << r.out;
      }
      ExpectMediaTime(f, r.out);
    }
  }
}

TEST(CliMedia, StreamPicksByKindOrNumberAndDefaultsToTheFirstTheNextElementTakes) {
  REQUIRE_MEDIA(files);
  const MediaFile* mp4 = Find(files, "h264_aac_642x362.mp4");
  ASSERT_NE(mp4, nullptr);
  struct ChoiceCase {
    std::string pipeline;
    std::string line;  // the start of filesrc's line in the summary
  };
  const ChoiceCase kCases[] = {
      {"filesrc path=" + Path(*mp4) + " stream=0 ! nullsink", "filesrc: stream 0 of 2 (Video "},
      {"filesrc path=" + Path(*mp4) + " stream=1 ! nullsink", "filesrc: stream 1 of 2 (Audio "},
      {"filesrc path=" + Path(*mp4) + " stream=AUDIO ! nullsink", "filesrc: stream 1 of 2 (Audio "},
      {"filesrc path=" + Path(*mp4) + " stream=video ! nullsink", "filesrc: stream 0 of 2 (Video "},
      // The resampler takes no video: the first stream it takes is the audio.
      {"filesrc path=" + Path(*mp4) + " ! AudioResample ! nullsink", "filesrc: stream 1 of 2 (Audio "},
  };
  for (const ChoiceCase& c : kCases) {
    SCOPED_TRACE(c.pipeline);
    Result r = RunPipeline(c.pipeline);
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    std::string line = FileSourceLine(r.out);
    EXPECT_EQ(line.compare(0, c.line.size(), c.line), 0) << r.out;
    EXPECT_EQ(Through(line), kPlatformSplitter) << r.out;
  }
  // The AVI Splitter's second stream, which filesrc could not reach before stream=.
  const MediaFile* avi = Find(files, "yuy2_pcm_160x120.avi");
  ASSERT_NE(avi, nullptr);
  Result r = RunPipeline("filesrc path=" + Path(*avi) + " stream=audio ! AudioResample ! nullsink");
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(FileSourceLine(r.out),
            "filesrc: stream 1 of 2 (Audio PCM 44100 Hz 2 ch 16 bit (WAVEFORMATEX tag 0x0001)), through AVI Splitter");
}

// Found while connecting, before anything runs: one line, exit 1, no summary.
TEST(CliMedia, AStreamTheFileDoesNotHaveIsNamedWithTheStreamsItHas) {
  REQUIRE_MEDIA(files);
  const MediaFile* mp4 = Find(files, "h264_aac_642x362.mp4");
  const MediaFile* mp3 = Find(files, "tone_44100.mp3");
  const MediaFile* video = Find(files, "h264_1920x1080_5994.mp4");
  ASSERT_TRUE(mp4 && mp3 && video);
  struct ErrorCase {
    std::string pipeline;
    std::vector<std::string> parts;
  };
  const ErrorCase kCases[] = {
      {"filesrc path=" + Path(*mp4) + " stream=2 ! nullsink",
       {"filesrc: '", "h264_aac_642x362.mp4' has no stream 2: it has 2 (0 Video I420 642x362", ", 1 Audio "}},
      {"filesrc path=" + Path(*mp3) + " stream=video ! nullsink",
       {"tone_44100.mp3' has no video stream (its streams: 0 Audio "}},
      {"filesrc path=" + Path(*video) + " stream=audio ! TimeOffset ! nullsink",
       {"h264_1920x1080_5994.mp4' has no audio stream (its streams: 0 Video "}},
      // A stream that exists, into a filter that takes nothing like it.
      {"filesrc path=" + Path(*mp3) + " ! VideoBufferFilter ! nullsink",
       {"cannot connect filesrc to VideoBufferFilter: ", "filesrc's stream 0 offers Audio "}},
  };
  for (const ErrorCase& c : kCases) {
    SCOPED_TRACE(c.pipeline);
    Result r = RunPipeline(c.pipeline);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1u) << r.err;
    std::vector<std::string> own = OwnErrorLines(r.err);
    ASSERT_EQ(own.size(), 1u) << r.err;
    for (const std::string& part : c.parts) EXPECT_NE(own[0].find(part), std::string::npos) << own[0];
    EXPECT_EQ(r.out.find("wall time"), std::string::npos) << "no summary after a failure";
  }
}

// inspect numbers the streams as stream= counts them and names the decoders' subtypes.
TEST(CliMedia, InspectNumbersTheStreamsAndNamesTheirTypes) {
  REQUIRE_MEDIA(files);
  const MediaFile* mp4 = Find(files, "h264_aac_642x362.mp4");
  ASSERT_NE(mp4, nullptr);
  Result r = RunMivograph({"inspect", "filesrc path=" + Path(*mp4) + " stream=audio ! nullsink"}, 30000);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  for (const char* part :
       {"  parser     GStreamer splitter filter", "(output, stream 0): not connected, offers Video I420 642x362",
        "| Video YV12 642x362", "(output, stream 1): connected to 2 nullsink / Input, Audio float 44100 Hz 2 ch 32 bit",
        "  uses       stream 1 of 2 (Audio float"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  EXPECT_EQ(r.out.find("{30323449-"), std::string::npos) << "I420 by its GUID:\n" << r.out;
}

// The recording: a file's video through the video buffer filter and its audio through the
// audio resample filter, two branches from one filesrc into one avisink. What the platform
// decoded and the filters delivered is in the file byte for byte: read back through the
// platform's AVI Splitter, the video equals the same branch into rawsink, and the audio (which
// the platform's AAC decoding does not give twice alike) is every byte the file's line counts.
TEST(CliMedia, AFilesVideoAndAudioRecordIntoOneAviFile) {
  REQUIRE_MEDIA(files);
  const std::string t = TempDir();
  int recorded = 0;
  for (const MediaFile& f : files) {
    if (!f.Video() || !f.audio || !f.ExactFrames()) continue;
    SCOPED_TRACE(f.name);
    const std::string avi = t + f.name + ".avi";
    auto branches = [&](const std::string& video, const std::string& audio) {
      return "filesrc path=" + Path(f) + " name=f  f.video ! VideoBufferFilter ! " + video +
             "  f.audio ! AudioResample ! " + audio;
    };
    Result ref = RunPipeline(branches("rawsink path='" + t + "v.raw'", "rawsink path='" + t + "a.raw'"));
    ASSERT_EQ(ref.exitCode, 0u) << ref.err;
    Result rec = RunPipeline(branches("mux.", "mux.  avisink name=mux path='" + avi + "'"));
    ASSERT_EQ(rec.exitCode, 0u) << rec.err;
    EXPECT_NE(rec.out.find("avisink: '" + avi + "': stream 0 (Video YV12 "), std::string::npos) << rec.out;
    EXPECT_NE(rec.out.find("stream 1 (Audio PCM 32000 Hz 1 ch 16 bit"), std::string::npos) << rec.out;
    Result back = RunPipeline("filesrc path='" + avi + "' name=g  g.video ! rawsink path='" + t +
                              "bv.raw'  g.audio ! rawsink path='" + t + "ba.raw'");
    ASSERT_EQ(back.exitCode, 0u) << back.err;
    EXPECT_NE(back.out.find("through AVI Splitter"), std::string::npos) << back.out;
    const std::vector<uint8_t> video = ReadFileBytes(t + "v.raw"), audio = ReadFileBytes(t + "a.raw");
    EXPECT_GT(video.size(), 0u);
    EXPECT_GT(audio.size(), 0u);
    EXPECT_TRUE(ReadFileBytes(t + "bv.raw") == video) << "the frames read back are not the filter's";
    const size_t at = rec.out.find("stream 1 (Audio PCM 32000 Hz 1 ch 16 bit");
    ASSERT_NE(at, std::string::npos) << rec.out;
    const size_t end = rec.out.find(" bytes", at);
    const size_t begin = rec.out.rfind(' ', end - 1) + 1;
    EXPECT_EQ(std::to_string(ReadFileBytes(t + "ba.raw").size()), rec.out.substr(begin, end - begin)) << rec.out;
    ++recorded;
  }
  EXPECT_GE(recorded, 2) << "no file of video and audio to record";
  // Each stream feeds one branch: a second branch from it finds it taken, before anything runs.
  for (const MediaFile& f : files) {
    if (!f.Video() || !f.audio) continue;
    Result twice = RunPipeline("filesrc path=" + Path(f) + " name=f  f.video ! nullsink  f.video ! nullsink");
    EXPECT_EQ(twice.exitCode, 1u) << twice.err;
    EXPECT_NE(twice.err.find("cannot connect filesrc to nullsink: the first video stream of '"), std::string::npos)
        << twice.err;
    EXPECT_NE(twice.err.find("' is connected already"), std::string::npos) << twice.err;
    EXPECT_EQ(twice.out.find("wall time"), std::string::npos) << "nothing ran";
    break;
  }
}
