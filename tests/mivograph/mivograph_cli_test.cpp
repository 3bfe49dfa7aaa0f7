// mivograph end to end: exact bytes and times through the time offset filter, the platform's
// WAVE Parser behind filesrc, the filter mapper's list, and one clear line for every mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mivo_module.h"
#include "run_mivograph.h"

using namespace mivo_test;

namespace {

// The format fields of a WAVE file and its sample bytes, filled by ParseWav. The tests compare
// data byte for byte between runs, so it is kept raw instead of being turned into samples.
struct Wav {
  uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0, byteRate = 0;
  std::vector<uint8_t> data;
};

// Reads a little-endian value byte by byte, whatever the alignment of p: 44 AC 00 00 gives
// 0x0000AC44 = 44100. The top byte is cast before its shift because a uint8_t promotes to int,
// where a byte of 0x80 or more shifted by 24 would reach the sign bit. The caller must have
// checked that four bytes are there.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A plain RIFF WAVE reader, strict about the sizes mivograph writes.
bool ParseWav(const std::vector<uint8_t>& b, Wav* wav) {
  // 44 bytes is the smallest header taken here: 12 for RIFF and WAVE, 8 for the fmt chunk's
  // header, 16 for its body and 8 for the data chunk's header. The check also covers the fixed
  // reads up to offset 35 below. Matching "WAVEfmt " in one go demands that fmt is the first
  // chunk.
  if (b.size() < 44 || memcmp(&b[0], "RIFF", 4) || memcmp(&b[8], "WAVEfmt ", 8)) return false;
  // The RIFF size leaves out its own first 8 bytes, so a 44-byte header with 176400 bytes of
  // samples must say 176436. A size left unpatched when the file was closed fails here.
  if (U32(&b[4]) != b.size() - 8) return false;
  uint32_t fmtSize = U32(&b[16]);
  const uint8_t* f = &b[20];
  // These fields are set before the data chunk has been checked, so a false return can leave wav
  // partly filled. Callers assert the result before they read it.
  wav->tag = U16(f), wav->channels = U16(f + 2), wav->rate = U32(f + 4), wav->byteRate = U32(f + 8);
  wav->blockAlign = U16(f + 12), wav->bits = U16(f + 14);
  // The data chunk must follow fmt directly: with a 16-byte fmt body it is looked for at offset
  // 36. A file with another chunk in between is refused, not searched.
  size_t at = 20 + fmtSize;
  if (at + 8 > b.size() || memcmp(&b[at], "data", 4)) return false;
  uint32_t n = U32(&b[at + 4]);
  // Bytes after the data chunk are let through; a chunk that claims more bytes than the file holds
  // is not.
  if (at + 8 + n > b.size()) return false;
  wav->data.assign(b.begin() + static_cast<long>(at + 8), b.begin() + static_cast<long>(at + 8 + n));
  return true;
}

// One line of the log that rawsink writes with log=. The times stay as text, so the tests compare
// them digit for digit with std::to_string of the expected value. The line's index is checked in
// ReadLog and not kept.
struct LogRow {
  std::string start, stop;
  long length = 0;
  int sync = 0, preroll = 0, discontinuity = 0;
};

// Reads a rawsink log into rows, with its first line going to header. An empty file gives no rows
// and leaves header as it was; one malformed line gives no rows at all, so a caller's check on the
// number of rows catches both.
std::vector<LogRow> ReadLog(const std::string& path, std::string* header) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
  std::vector<LogRow> rows;
  if (lines.empty()) return rows;
  *header = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f;
    size_t start = 0;
    // Splits at each comma and keeps empty fields: "0,,5" gives three fields, and a trailing comma
    // adds an empty last one. The field count below therefore also notices a missing value's extra
    // or lost comma.
    for (;;) {
      size_t comma = lines[i].find(',', start);
      f.push_back(lines[i].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (f.size() != 7 || f[0] != std::to_string(i - 1)) return {};
    // std::stol and std::stoi throw when a field has no leading number, which ends the test as a
    // failure rather than giving a row of zeros. The two times are not converted, so odd text in
    // them shows up in the comparison instead.
    rows.push_back({f[1], f[2], std::stol(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
  }
  return rows;
}

// Nothing in the path is escaped, so a path with a single quote of its own would upset the
// pipeline's text.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The whole pipeline goes in as one argument after "run", with its spaces and quotes left for
// mivograph to read. The extra arguments follow it, as in run, pipeline, --quiet.
Result RunPipeline(const std::string& pipeline, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"run", pipeline};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunMivograph(args);
}

// mivograph's own lines on stderr (the platform may add its own noise there).
std::vector<std::string> OwnErrorLines(const std::string& err) {
  std::vector<std::string> own;
  // The prefix "mivograph:" is 10 characters long, hence the 10 below. A shorter line compares as
  // different, so it is skipped without a length check.
  for (const std::string& line : Lines(err))
    if (line.compare(0, 10, "mivograph:") == 0) own.push_back(line);
  return own;
}

}  // namespace

TEST(CliRun, ToneThroughTimeOffsetIsCutAtZeroByteForByte) {
  // The same tone is written twice, once straight to the sink and once through the filter. The
  // first file serves as the reference, so the second can be checked against real output of the
  // source and sink instead of a rebuilt signal.
  const std::string ref = TempDir() + "tone_ref.wav", out = TempDir() + "tone_offset.wav";
  const std::string tone = "tonesrc freq=1000 rate=44100 channels=2 seconds=1 block=4410 amplitude=0.5";
  Result a = RunPipeline(tone + " ! wavsink path=" + Quote(ref));
  ASSERT_TRUE(a.finished);
  ASSERT_EQ(a.exitCode, 0u) << a.err;
  Result b = RunPipeline(tone + " ! TimeOffset offset=-100ms ! wavsink path=" + Quote(out));
  ASSERT_EQ(b.exitCode, 0u) << b.err;

  Wav refWav, outWav;
  ASSERT_TRUE(ParseWav(ReadFileBytes(ref), &refWav));
  ASSERT_TRUE(ParseWav(ReadFileBytes(out), &outWav));
  EXPECT_EQ(outWav.tag, 1);
  EXPECT_EQ(outWav.channels, 2);
  EXPECT_EQ(outWav.rate, 44100u);
  EXPECT_EQ(outWav.byteRate, 176400u);
  EXPECT_EQ(outWav.blockAlign, 4);
  EXPECT_EQ(outWav.bits, 16);
  // One second is 44100 frames of 4 bytes. This has to be an ASSERT: the loop below indexes up to
  // frame 44099 and would read past the end of a shorter buffer.
  ASSERT_EQ(refWav.data.size(), 176400u);
  // The tone itself: both channels carry round(0.5 × 32767 × sin(2π × 1000 × n / 44100)).
  for (size_t n = 0; n < 44100; n += 97) {
    // Frame n starts at byte n * 4, with the left sample first and the right one 2 bytes later.
    // memcpy avoids reading an int16_t through a byte pointer.
    int16_t left, right;
    memcpy(&left, &refWav.data[n * 4], 2);
    memcpy(&right, &refWav.data[n * 4 + 2], 2);
    double expected = 0.5 * 32767 * std::sin(2 * 3.14159265358979323846 * 1000.0 * n / 44100.0);
    // The expected value is not rounded here while the sample is, so a difference of up to one
    // step is allowed. The two channels, by contrast, must match exactly.
    EXPECT_NEAR(left, expected, 1.0) << "frame " << n;
    EXPECT_EQ(left, right);
  }
  // 100 ms of 44.1 kHz stereo 16-bit is 17640 bytes: the rest arrives unchanged.
  std::vector<uint8_t> expected(refWav.data.begin() + 17640, refWav.data.end());
  // The sizes are compared on their own so that a wrong cut prints both numbers. The contents go
  // through EXPECT_TRUE, because EXPECT_EQ on the vectors would try to print their bytes.
  EXPECT_EQ(outWav.data.size(), expected.size());
  EXPECT_TRUE(outWav.data == expected);
  // The summary names every element with its counts.
  EXPECT_NE(b.out.find("tonesrc"), std::string::npos);
  EXPECT_NE(b.out.find("TimeOffset"), std::string::npos);
  EXPECT_NE(b.out.find("wavsink"), std::string::npos);
  EXPECT_NE(b.out.find("wall time"), std::string::npos);
}

TEST(CliRun, AudioBlockTimesFollowTheFractionalClockExactly) {
  const std::string log = TempDir() + "clock.csv";
  // 4410 frames in blocks of 1000: four full blocks and one of 410; clock 1001/1000.
  Result r = RunPipeline(
      "tonesrc rate=44100 channels=1 seconds=0.1 block=1000 clock=1001/1000 ! TimeOffset offset=-0.01s "
      "! rawsink log=" +
      Quote(log));
  // Stops before the log is read, with mivograph's own words in the failure, since a failed run
  // may leave no log to judge.
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  std::string header;
  std::vector<LogRow> rows = ReadLog(log, &header);
  // ReadLog takes the fields by position, so this exact header is what ties f[1] to start, f[3] to
  // length and so on. A changed column order has to be changed in both places.
  EXPECT_EQ(header, "index,start,stop,length,sync,preroll,discontinuity");
  ASSERT_EQ(rows.size(), 5u);
  // Start of a frame in 100 ns units, multiplied before it is divided so that just one rounding
  // down happens: at(1000) = 10010000000000 / 44100000 = 226984. The largest product here, for
  // 4410 frames, is about 4.4 × 10^13 and fits easily in 64 bits.
  auto at = [](int64_t frames) { return frames * 10000000 * 1001 / (44100 * 1000); };  // exact, all positive
  const int64_t offset = -100000;
  // Six boundaries for five blocks: block k runs from frames[k] to frames[k + 1], so each block's
  // stop is the next one's start and the last block has 410 frames.
  const int64_t frames[6] = {0, 1000, 2000, 3000, 4000, 4410};
  // Block 0 starts at -10 ms: PCM is cut at zero, whole frames (2 bytes each) dropped.
  int64_t cutBytes = (-(at(0) + offset)) * 88200 / 10000000 / 2 * 2;
  EXPECT_EQ(rows[0].start, "0");
  // The 100000 units before zero are 100000 × 88200 / 10000000 = 882 bytes at 88200 bytes a
  // second. Dividing by 2 and multiplying again rounds down to whole frames, which changes nothing
  // for 882, and 2000 - 882 = 1118 bytes remain.
  EXPECT_EQ(rows[0].length, 2000 - cutBytes);
  // The cut block's stop comes from the bytes left at the nominal byte rate, not from the
  // 1001/1000 clock: 1118 × 10000000 / 88200 = 126757. Block 1 still starts at 226984 - 100000 =
  // 126984, so a small gap between the two is expected.
  EXPECT_EQ(rows[0].stop, std::to_string((2000 - cutBytes) * 10000000 / 88200));
  EXPECT_EQ(rows[0].discontinuity, 1);
  for (int k = 1; k < 5; ++k) {
    // The offset is added after the division, to a value that is already whole, so negative
    // rounding never comes into it. Block 1, for example, runs from 126984 to 453968 - 100000 =
    // 353968.
    EXPECT_EQ(rows[k].start, std::to_string(at(frames[k]) + offset)) << "block " << k;
    EXPECT_EQ(rows[k].stop, std::to_string(at(frames[k + 1]) + offset)) << "block " << k;
    EXPECT_EQ(rows[k].length, (frames[k + 1] - frames[k]) * 2) << "block " << k;
    EXPECT_EQ(rows[k].sync, 1);
    EXPECT_EQ(rows[k].preroll, 0);
    EXPECT_EQ(rows[k].discontinuity, 0);
  }
}

TEST(CliRun, RawVideoThroughTimeOffsetGivesExactTimesAndPayload) {
  const int width = 16, height = 8, frames = 6, frameBytes = width * height * 2;
  std::vector<uint8_t> raw(static_cast<size_t>(frameBytes) * frames);
  // i * 7 alone repeats every 256 bytes, which is exactly one frame of 16 × 8 × 2, so all frames
  // would look the same. Adding the frame number makes them differ: byte 0 is 0 in frame 0 and 1
  // in frame 1. Without it, a payload holding the wrong frames could still pass.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + i / frameBytes);
  const std::string in = TempDir() + "video.yuy2", payload = TempDir() + "video.raw", log = TempDir() + "video.csv";
  ASSERT_TRUE(WriteFileBytes(in, raw));
  Result r = RunPipeline("rawvideosrc path=" + Quote(in) +
                         " format=YUY2 width=16 height=8 fps=30000/1001 ! TimeOffset offset=-40ms ! rawsink path=" +
                         Quote(payload) + " log=" + Quote(log));
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  std::string header;
  std::vector<LogRow> rows = ReadLog(log, &header);
  // All six frames must be logged, including those emptied by the offset: they are still
  // delivered, with a length of 0.
  ASSERT_EQ(rows.size(), static_cast<size_t>(frames));
  std::vector<uint8_t> expectedPayload;
  for (int k = 0; k < frames; ++k) {
    // Frame k starts at ⌊10^7 × k × 1001 / 30000⌋; the offset moves both times 400000 earlier.
    int64_t start = static_cast<int64_t>(k) * 10000000 * 1001 / 30000 - 400000;
    // The stop is worked out from k + 1 rather than as start plus a fixed duration, so roundings
    // do not add up. Frame 1 runs from 333666 - 400000 = -66334 to 667333 - 400000 = 267333: it
    // ends after zero, yet is emptied, because the start alone decides.
    int64_t stop = static_cast<int64_t>(k + 1) * 10000000 * 1001 / 30000 - 400000;
    EXPECT_EQ(rows[k].start, std::to_string(start)) << "frame " << k;
    EXPECT_EQ(rows[k].stop, std::to_string(stop)) << "frame " << k;
    // Video that begins before zero is emptied and marked preroll, keeping its times.
    EXPECT_EQ(rows[k].length, start < 0 ? 0 : frameBytes) << "frame " << k;
    EXPECT_EQ(rows[k].preroll, start < 0 ? 1 : 0) << "frame " << k;
    // The first sample carries the discontinuity mark even though it has been emptied; the first
    // frame with a payload, frame 2, does not get one.
    EXPECT_EQ(rows[k].discontinuity, k == 0 ? 1 : 0);
    // Frames 0 and 1 start before zero and add nothing, so the payload file should hold frames 2
    // to 5, which is 4 × 256 = 1024 bytes.
    if (start >= 0)
      expectedPayload.insert(expectedPayload.end(), raw.begin() + k * frameBytes, raw.begin() + (k + 1) * frameBytes);
  }
  EXPECT_EQ(rows[1].length, 0) << "frame 1 starts at -66334";
  EXPECT_TRUE(ReadFileBytes(payload) == expectedPayload);
}

TEST(CliRun, WaveFileThroughFileSourceAndThePlatformParser) {
  const int rate = 44100, channels = 2;
  std::vector<int16_t> pcm(static_cast<size_t>(rate * channels));
  // Gives values from -10000 to 9999 that step by 37, so neighbouring samples differ and a cut
  // that is off by a frame shows up in the comparison.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  const std::string in = TempDir() + "platform_in.wav", out = TempDir() + "platform_out.wav";
  // Widens the path one char at a time, which is right for ASCII paths; a multi-byte character
  // would come out as several wrong ones.
  std::wstring win(in.begin(), in.end());
  ASSERT_TRUE(mivo_test::WriteWavFile(win, rate, channels, pcm));
  Result r = RunPipeline("filesrc path=" + Quote(in) + " ! TimeOffset offset=-100ms ! wavsink path=" + Quote(out));
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  Wav wav;
  ASSERT_TRUE(ParseWav(ReadFileBytes(out), &wav));
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.channels, 2);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  // Skips the first 100 ms, which is 4410 frames of 4 bytes = 17640 bytes. pcm.size() counts
  // samples, hence the factor of 2 for the end.
  std::vector<uint8_t> expected(bytes + 17640, bytes + pcm.size() * 2);
  EXPECT_EQ(wav.data.size(), expected.size());
  EXPECT_TRUE(wav.data == expected);
  // A WAVE file keeps the platform's WAVE Parser, and the summary says so.
  std::vector<std::string> lines = Lines(r.out);
  // Looked up as a whole line, not as part of one, so any change to the summary's wording, the
  // stream count or the format text has to be made here too.
  const std::string named =
      "filesrc: stream 0 of 1 (Audio PCM 44100 Hz 2 ch 16 bit (WAVEFORMATEX tag 0x0001)), through WAVE Parser";
  EXPECT_NE(std::find(lines.begin(), lines.end(), named), lines.end()) << r.out;
}

TEST(CliRun, QuietPrintsNothingOnSuccess) {
  Result r = RunPipeline("tonesrc seconds=0.2 ! nullsink", {"--quiet"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // Standard output must be empty to the last byte, while stderr is searched for mivograph's own
  // lines, as others may write there.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(OwnErrorLines(r.err).empty()) << r.err;
}

// One wrong command line and how it must fail. In the tables below, exit code 2 goes with a
// mistake in the arguments or the pipeline's text, 1 with a file that cannot be used or pins that
// cannot connect, and 3 with the timeout.
struct MistakeCase {
  const char* what;
  std::vector<std::string> args;  // "{T}" stands for the temporary directory
  unsigned long exitCode;
  std::vector<std::string> message;  // every part must be in the one line
};

// Runs the case with "{T}" replaced by dir: it ends, with the case's exit code and one line of
// mivograph's own on stderr holding every part of the message. False when it did not end or
// gave other than one line, so the caller stops there.
bool RunsAsAMistake(const MistakeCase& c, const std::string& dir, Result* r) {
  std::vector<std::string> args;
  for (std::string a : c.args) {
    // Works on a copy of the argument, so the table stays as written. Each search starts again
    // from the front, so dir itself must not contain "{T}" or the loop would never end.
    for (size_t at = a.find("{T}"); at != std::string::npos; at = a.find("{T}")) a.replace(at, 3, dir);
    args.push_back(a);
  }
  *r = RunMivograph(args);
  // A run that has not ended has no exit code or full stderr worth checking, so this comes first.
  // Failures are added by hand because gtest's ASSERT macros need a function returning void.
  if (!r->finished) {
    ADD_FAILURE() << c.what << ": still running";
    return false;
  }
  EXPECT_EQ(r->exitCode, c.exitCode) << c.what << ": " << r->err;
  std::vector<std::string> own = OwnErrorLines(r->err);
  // Exactly one line is wanted: none would leave the user without a reason, and own[0] below would
  // then not exist.
  if (own.size() != 1u) {
    ADD_FAILURE() << c.what << ": " << r->err;
    return false;
  }
  // A missing part is recorded as a failure but true is still returned, as it is for a wrong exit
  // code. The caller then goes on to the next case, and one run shows all such mismatches.
  for (const std::string& part : c.message)
    EXPECT_NE(own[0].find(part), std::string::npos) << c.what << ": " << own[0];
  return true;
}

// Branches: two sources into two sinks in one graph give each sink exactly what a pipeline of
// its own gives it, whichever way the branches are written (in order, or through names), and
// the run ends only when both sinks have ended; the summary shows each branch.
TEST(CliRun, BranchesRunSideBySideAsTheirOwnPipelinesWould) {
  const std::string t = TempDir();
  const std::string tone = "tonesrc freq=500 seconds=3 ! TimeOffset offset=-20ms";
  const std::string video = "testvideosrc format=UYVY width=64 height=32 count=5";
  // These two runs, each source with its own sink, give the reference files that both branched
  // forms are compared with.
  Result a = RunPipeline(tone + " ! wavsink path=" + Quote(t + "alone.wav"));
  ASSERT_EQ(a.exitCode, 0u) << a.err;
  Result b = RunPipeline(video + " ! rawsink path=" + Quote(t + "alone.raw") + " log=" + Quote(t + "alone.csv"));
  ASSERT_EQ(b.exitCode, 0u) << b.err;
  const std::string kLines[] = {
      // Written in order: a branch ends where an element is not followed by '!'.
      video + " ! rawsink path=" + Quote(t + "b1.raw") + " log=" + Quote(t + "b1.csv") + "  " + tone +
          " ! wavsink path=" + Quote(t + "b1.wav"),
      // Through names, the sinks first, a source's branch starting at its pin.
      "wavsink name=w path=" + Quote(t + "b2.wav") + "  rawsink name=r path=" + Quote(t + "b2.raw") +
          " log=" + Quote(t + "b2.csv") + "  " + video + " name=v  " + tone + " ! w.  v. ! r.",
  };
  // i picks the way of writing and names its files b1.* or b2.*, so the second run cannot pass on
  // what the first one left behind.
  for (int i = 0; i < 2; ++i) {
    const std::string n = "b" + std::to_string(i + 1);
    Result r = RunPipeline(kLines[i]);
    ASSERT_EQ(r.exitCode, 0u) << kLines[i] << ": " << r.err;
    EXPECT_TRUE(ReadFileBytes(t + n + ".wav") == ReadFileBytes(t + "alone.wav")) << kLines[i];
    EXPECT_TRUE(ReadFileBytes(t + n + ".raw") == ReadFileBytes(t + "alone.raw")) << kLines[i];
    // The log repeats the times and flags of each video sample, so this shows that the tone's
    // branch did not shift the video's time line, which the payload alone would not reveal.
    EXPECT_TRUE(ReadFileBytes(t + n + ".csv") == ReadFileBytes(t + "alone.csv")) << kLines[i];
    const std::vector<std::string> lines = Lines(r.out);
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    // Branches are numbered in the order their connections are written. In the second form the
    // video source is named first, but its branch is written last, as "v. ! r.", so the tone
    // becomes branch 1.
    EXPECT_TRUE(has(i == 0 ? "branch 1: testvideosrc ! rawsink" : "branch 1: tonesrc ! TimeOffset ! wavsink")) << r.out;
    EXPECT_TRUE(has(i == 0 ? "branch 2: tonesrc ! TimeOffset ! wavsink" : "branch 2: testvideosrc ! rawsink")) << r.out;
    // The media time is the furthest sink's: the tone's 3 s, 20 ms earlier.
    EXPECT_NE(r.out.find("media time 2.980 s"), std::string::npos) << r.out;
  }
  // A single line has no branch lines.
  EXPECT_EQ(a.out.find("branch "), std::string::npos) << a.out;
}

// avisink's pins: one free pin at first, a new free one each time a branch connects, named by
// number, as the graph manager and inspect see them.
TEST(CliRun, AviSinkGetsAPinForEachBranch) {
  const std::string t = TempDir();
  Result alone = RunMivograph({"inspect", "avisink path=" + Quote(t + "pins0.avi")});
  ASSERT_EQ(alone.exitCode, 0u) << alone.err;
  EXPECT_NE(alone.out.find("Input 0 (input): not connected"), std::string::npos) << alone.out;
  // The branches refer to mux before the element of that name appears, so names must be resolved
  // over the whole line. The pins follow the order of the branches: video on Input 0, audio on
  // Input 1.
  Result two =
      RunMivograph({"inspect", "testvideosrc count=2 ! mux.  tonesrc seconds=0.2 ! mux.  avisink name=mux path=" +
                                   Quote(t + "pins2.avi")});
  ASSERT_EQ(two.exitCode, 0u) << two.err;
  EXPECT_NE(two.out.find("Input 0 (input): connected to 1 testvideosrc / Output, Video YUY2 640x480"),
            std::string::npos)
      << two.out;
  EXPECT_NE(two.out.find("Input 1 (input): connected to 2 tonesrc / Output, Audio PCM 44100 Hz 2 ch"),
            std::string::npos)
      << two.out;
  EXPECT_NE(two.out.find("Input 2 (input): not connected"), std::string::npos) << two.out;
  // One spare pin is expected and no more: two connected branches give Inputs 0 to 2.
  EXPECT_EQ(two.out.find("Input 3"), std::string::npos) << two.out;
}

// The graph manager counts avisink once for its completion: with the platform's Null Renderer at
// the end of another branch, the run ends when both have, the file holding both streams whole.
TEST(CliRun, AviSinkAndAPlatformRendererEndTheRunTogether) {
  const std::string path = TempDir() + "with_null.avi";
  Result r = RunPipeline(
      "tonesrc seconds=2 ! {C1F400A4-3F08-11D3-9F0B-006008039E37}  testvideosrc count=30 ! mux.  "
      "tonesrc ! mux.  avisink name=mux path=" +
      Quote(path));
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // rfind with position 0 tests for a prefix: it can match at the start of the line and nowhere
  // else.
  auto line =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("avisink: ", 0) == 0; });
  // Must be an ASSERT, as the checks below dereference line.
  ASSERT_NE(line, lines.end()) << r.out;
  EXPECT_NE(line->find("stream 0 (Video YUY2 640x480"), std::string::npos) << *line;
  // A YUY2 frame of 640 × 480 has 2 bytes a pixel, 614400 bytes, and 30 of them make 18432000. The
  // audio's 176400 bytes below are one second of 44100 frames of 4 bytes, although the other
  // branch plays for two.
  EXPECT_NE(line->find("30 chunks, 0 empty, 18432000 bytes; stream 1 (Audio PCM 44100 Hz 2 ch 16 bit"),
            std::string::npos)
      << *line;
  EXPECT_NE(line->find(" 0 empty, 176400 bytes"), std::string::npos) << *line;
  std::vector<uint8_t> file = ReadFileBytes(path);
  // The file must be larger than both payloads together, since headers come on top. Being an
  // ASSERT, it also covers the reads at offsets 0 and 8 below; the size field at 4 to 7 is not
  // compared.
  ASSERT_GT(file.size(), 18432000u + 176400u);
  EXPECT_EQ(memcmp(&file[0], "RIFF", 4), 0);
  EXPECT_EQ(memcmp(&file[8], "AVI ", 4), 0);
}

TEST(CliMistakes, EachGetsOneLineAndANonZeroExit) {
  const std::string t = TempDir();
  // Inputs for the cases below, which count on their sizes. A 16 × 8 frame in YUY2 is 256 bytes,
  // so 7 bytes are not a whole frame, and the 512 bytes of frames.yuy2 are two frames where
  // count=3 asks for three. The missing.* files must not be created here.
  ASSERT_TRUE(WriteFileBytes(t + "text.txt", std::vector<uint8_t>(100, 'x')));
  ASSERT_TRUE(WriteFileBytes(t + "short.yuy2", std::vector<uint8_t>(7, 0)));
  ASSERT_TRUE(WriteFileBytes(t + "frames.yuy2", std::vector<uint8_t>(2 * 16 * 8 * 2, 0x80)));
  // Each message lists fragments that must all be in the one line, so the wording between them may
  // change. Of the hex times, -0x8000000000000000 would fit in 64 signed bits as the minimum, yet
  // it must be refused like the one that is too large. The timeout case relies on ten million
  // frames taking longer than 0.3 s.
  const MistakeCase kCases[] = {
      {"unknown element", {"run", "nosuchsrc ! nullsink"}, 2, {"unknown element 'nosuchsrc'"}},
      {"unknown host setting", {"run", "tonesrc loud=1 ! nullsink"}, 2, {"tonesrc: unknown setting 'loud'"}},
      {"unknown filter setting",
       {"run", "tonesrc ! TimeOffset ofset=1 ! nullsink"},
       2,
       {"TimeOffset: unknown setting 'ofset'", "offset"}},
      {"time that does not parse",
       {"run", "tonesrc ! TimeOffset offset=12xs ! nullsink"},
       2,
       {"offset='12xs' is not a time"}},
      {"hex time beyond 63 bits",
       {"run", "tonesrc ! TimeOffset offset=0xFFFFFFFFFFFFFFFF ! nullsink"},
       2,
       {"TimeOffset: offset='0xFFFFFFFFFFFFFFFF' is not a time"}},
      {"hex time that negates the minimum",
       {"run", "tonesrc ! TimeOffset offset=-0x8000000000000000 ! nullsink"},
       2,
       {"TimeOffset: offset='-0x8000000000000000' is not a time"}},
      {"integer that does not parse", {"run", "tonesrc rate=fast ! nullsink"}, 2, {"rate='fast' is not an integer"}},
      {"fps that does not parse", {"run", "testvideosrc fps=0 ! nullsink"}, 2, {"fps='0'"}},
      {"file that cannot be opened",
       {"run", "wavsrc path='{T}missing.wav' ! nullsink"},
       1,
       {"wavsrc: cannot open", "missing.wav"}},
      {"not a WAV file", {"run", "wavsrc path='{T}text.txt' ! nullsink"}, 1, {"is not a WAVE file"}},
      {"raw video of the wrong size",
       {"run", "rawvideosrc path='{T}short.yuy2' width=16 height=8 ! nullsink"},
       1,
       {"not a whole number of frames"}},
      {"raw video shorter than count",
       {"run", "rawvideosrc path='{T}frames.yuy2' width=16 height=8 count=3 ! nullsink"},
       1,
       {"holds 2 frames", "count=3"}},
      {"output file that cannot be created",
       {"run", "tonesrc ! wavsink path='{T}no\\such\\dir\\a.wav'"},
       1,
       {"wavsink: cannot create"}},
      {"file source on a file the platform cannot open",
       {"run", "filesrc path='{T}text.txt' ! nullsink"},
       1,
       {"filesrc: the platform cannot open", "text.txt", "no parser of the platform takes it"}},
      {"file source that is missing",
       {"run", "filesrc path='{T}missing.mp4' ! nullsink"},
       1,
       {"filesrc: cannot open", "missing.mp4"}},
      {"file source with a stream that is not a stream",
       {"run", "filesrc path='{T}text.txt' stream=first ! nullsink"},
       2,
       {"filesrc: stream='first' is not video, audio or a stream number from 0"}},
      {"pins that will not connect",
       {"run", "tonesrc ! TimeOffset ! y4msink path='{T}x.y4m'"},
       1,
       {"cannot connect TimeOffset to y4msink", "VFW_E_", "Audio PCM 44100 Hz", "takes Video"}},
      {"a sink that starts the pipeline", {"run", "nullsink ! nullsink"}, 2, {"cannot start a pipeline"}},
      {"a filter by name that ends the pipeline",
       {"run", "tonesrc ! TimeOffset"},
       2,
       {"'TimeOffset' cannot end a pipeline", "render", "braced CLSID"}},
      {"a timeout",
       {"run", "testvideosrc count=10000000 ! nullsink", "--timeout", "0.3"},
       3,
       {"timed out after 0.3 s"}},
      {"a stop with no time",
       {"run", "tonesrc ! nullsink", "--stop-after"},
       2,
       {"--stop-after takes a positive number of seconds"}},
      {"a live source that cannot connect",
       {"run", "tonesrc live=1 ! y4msink path='{T}live.y4m'"},
       1,
       {"cannot connect tonesrc to y4msink"}},
      {"unknown command", {"play"}, 2, {"unknown command"}},
      // Branches: every mistake of their names and pins before anything runs.
      {"a pin of a name nobody has", {"run", "tonesrc ! mux."}, 2, {"'mux.': no element is named 'mux'"}},
      {"a name given twice",
       {"run", "tonesrc name=a ! nullsink  tonesrc ! avisink name=a path='{T}twice.avi'"},
       2,
       {"the name 'a' is given twice (tonesrc and avisink)"}},
      {"an input pin that is not free",
       {"run", "tonesrc ! nullsink name=n  tonesrc ! n."},
       2,
       {"'n.': nullsink has one input pin, and an element feeds it already"}},
      {"an output pin that is not free",
       {"run", "tonesrc ! TimeOffset name=t ! nullsink  t. ! nullsink"},
       2,
       {"'t.': TimeOffset has one output pin, and it feeds an element already"}},
      {"a branch ending nowhere", {"run", "tonesrc name=t ! nullsink  t."}, 2, {"the branch 't.' ends nowhere"}},
      {"a branch whose last filter ends nowhere",
       {"run", "tonesrc ! avisink name=m path='{T}nowhere.avi'  tonesrc ! TimeOffset"},
       2,
       {"'TimeOffset' cannot end a pipeline"}},
      {"a sink nothing goes into",
       {"run", "tonesrc ! nullsink  avisink name=m path='{T}unfed.avi'"},
       2,
       {"'avisink' cannot start a pipeline", "'... ! NAME.'"}},
      {"a pin in the middle of a branch",
       {"run", "tonesrc ! m. ! nullsink  avisink name=m path='{T}middle.avi'"},
       2,
       {"'m.' in the middle of a branch"}},
      {"a branch out of a sink",
       {"run", "tonesrc ! avisink name=m path='{T}out.avi'  m. ! nullsink"},
       2,
       {"'m.' starts a branch, but the sink 'avisink' has no output pin"}},
      {"a stream name on an element other than filesrc",
       {"run", "tonesrc name=t  t.video ! nullsink"},
       2,
       {"'t.video': only filesrc's streams have names"}},
      {"a stream name filesrc does not know",
       {"run", "filesrc path='{T}text.txt' name=f  f.subtitles ! nullsink"},
       2,
       {"'f.subtitles': filesrc's streams are video, audio or a stream number from 0"}},
      {"a named input pin", {"run", "tonesrc ! m.in  avisink name=m path='{T}pin.avi'"}, 2, {"'m.in' ends a branch"}},
      {"a reference with settings", {"run", "tonesrc name=t  t. rate=8000 ! nullsink"}, 2, {"'t.' stands for a pin"}},
      {"an AVI file that cannot be created",
       {"run", "tonesrc ! avisink path='{T}no\\such\\dir\\a.avi'"},
       1,
       {"avisink: cannot create", "a.avi", "ERROR_PATH_NOT_FOUND"}},
  };
  for (const MistakeCase& c : kCases) {
    Result r;
    if (!RunsAsAMistake(c, t, &r)) return;
    // The first test finds "wall time" in the summary of a run that worked, so its absence here
    // means that no summary was printed.
    EXPECT_EQ(r.out.find("wall time"), std::string::npos) << c.what << ": no summary after a failure";
  }
}

// Every element's settings are read and checked before any element is built: a bad value, even
// one applied only once the graph runs (a priority), stops the run with its one line before a
// file is opened or created, and before an earlier element's own build could fail.
TEST(CliMistakes, SettingsAreCheckedBeforeAnythingIsBuilt) {
  const std::string t = TempDir();
  // All of these must end with exit code 2. The case with missing.wav shows the order best: the
  // missing file alone gives 1 in the test above, so 2 with the offset's message means that the
  // later element's setting was checked before the file was opened. Each case names an output file
  // of its own, so a file created too early can be traced to its case.
  const MistakeCase kCases[] = {
      {"an avisink rate of more than a frame each 100 ns",
       {"run", "tonesrc ! avisink path='{T}early_fps.avi' fps=100000000"},
       2,
       {"avisink: fps='100000000' is not a rate of at most 10000000 frames a second"}},
      {"a priority, applied only while running",
       {"run", "tonesrc ! BufferFilter priority=bogus ! wavsink path='{T}early1.wav'"},
       2,
       {"BufferFilter: priority='bogus' is not a thread priority"}},
      {"a priority of the video buffer",
       {"run", "testvideosrc count=3 ! VideoBufferFilter priority=urgent ! y4msink path='{T}early2.y4m'"},
       2,
       {"VideoBufferFilter: priority='urgent' is not a thread priority"}},
      {"a setting after a source whose file is missing",
       {"run", "wavsrc path='{T}missing.wav' ! TimeOffset offset=soon ! wavsink path='{T}early3.wav'"},
       2,
       {"TimeOffset: offset='soon' is not a time"}},
      {"a read-only setting",
       {"run", "tonesrc ! BufferFilter free=1 ! rawsink path='{T}early4.raw'"},
       2,
       {"BufferFilter: free is read-only"}},
      {"a setting of a filter outside the catalog",
       {"run", "tonesrc ! {00000000-0000-0000-0000-000000000001} x=1 ! rawsink log='{T}early5.csv'"},
       2,
       {"unknown setting 'x' (a filter outside the catalog has none)"}},
      {"a sink's setting",
       {"run", "tonesrc ! TimeOffset ! rawsink path='{T}early6.raw' log="},
       2,
       {"rawsink: log= is required"}},
      {"live that is no switch",
       {"run", "tonesrc live=2 ! wavsink path='{T}early7.wav'"},
       2,
       {"tonesrc: live='2' is not an integer from 0 to 1"}},
      {"jitter that is no time",
       {"run", "testvideosrc jitter=2xs ! y4msink path='{T}early8.y4m'"},
       2,
       {"testvideosrc: jitter='2xs' is not a time"}},
      {"jitter below zero",
       {"run", "tonesrc jitter=-1ms ! rawsink log='{T}early9.csv'"},
       2,
       {"tonesrc: jitter='-1ms' is not a time from 0 to 10000000"}},
      {"jitter beyond a second",
       {"run", "tonesrc jitter=1.5s ! rawsink log='{T}early10.csv'"},
       2,
       {"tonesrc: jitter='1.5s' is not a time from 0 to 10000000"}},
      {"a seed below zero",
       {"run", "tonesrc jitter=1ms seed=-1 ! rawsink log='{T}early13.csv'"},
       2,
       {"tonesrc: seed='-1' is not an integer from 0"}},
      {"a video clock of zero",
       {"run", "testvideosrc clock=0 ! rawsink log='{T}early14.csv'"},
       2,
       {"testvideosrc: clock='0' is not a positive number"}},
      {"a video clock whose time line overflows",
       {"run", "testvideosrc fps=1/999999999 clock=999999999 ! rawsink log='{T}early15.csv'"},
       2,
       {"testvideosrc: clock='999999999' is not a factor whose time line"}},
  };
  // The output files named in the table above, apart from early_fps.avi, which is checked at the
  // end. A new case needs its file added here, or nothing checks that it was not created.
  const char* const kFiles[] = {"early1.wav", "early2.y4m", "early3.wav",  "early4.raw",  "early5.csv",
                                "early6.raw", "early7.wav", "early8.y4m",  "early9.csv",  "early10.csv",
                                "early13.csv", "early14.csv", "early15.csv"};
  for (const MistakeCase& c : kCases) {
    Result r;
    // Leaves the test at once, so the files are not looked at after a case that hung or did not
    // print exactly one line.
    if (!RunsAsAMistake(c, t, &r)) return;
  }
  for (const char* name : kFiles) {
    // Opening for reading creates nothing, so a null result means that the file is not there,
    // which is the pass. A file left in the directory by an earlier run would fail the check as
    // well.
    FILE* f = fopen((t + name).c_str(), "rb");
    EXPECT_EQ(f, nullptr) << name << ": created by a pipeline that had a bad setting";
    if (f) fclose(f);
  }
  FILE* avi = fopen((t + "early_fps.avi").c_str(), "rb");
  EXPECT_EQ(avi, nullptr) << "avisink created its file with a bad setting";
  if (avi) fclose(avi);
}

// In a prefix of its own (see CMakeLists.txt): the filter mapper's list needs registration.
TEST(CliRegistration, ListShowsTheRegisteredFilterUntilUnregistered) {
  // The steps depend on each other: register, list, inspect, unregister, then list again. An
  // ASSERT that fails before the unregister step leaves the test with the filter still registered,
  // which would affect whatever uses the same prefix next.
  Result reg = RunMivograph({"register"});
  ASSERT_EQ(reg.exitCode, 0u) << reg.err;
  EXPECT_NE(reg.out.find("registered"), std::string::npos);
  EXPECT_NE(reg.out.find("S_OK"), std::string::npos);

  Result list = RunMivograph({"list"});
  ASSERT_EQ(list.exitCode, 0u) << list.err;
  EXPECT_NE(list.out.find("Mivo TimeOffset {A79D1EF9-BB85-4FDA-B212-8C5104AE1FEE}"), std::string::npos) << list.out;
  // The merit is part of what is registered: at MERIT_DO_NOT_USE the platform's graph manager does
  // not pick the filter by itself when it connects pins, so registering it does not change how
  // other programs play media.
  EXPECT_NE(list.out.find("merit 0x00200000 (MERIT_DO_NOT_USE)"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("output: any/any"), std::string::npos) << list.out;

  Result inspect = RunMivograph({"inspect", "TimeOffset"});
  ASSERT_EQ(inspect.exitCode, 0u) << inspect.err;
  // Shows that inspect reached the filter by way of the registration made above, so this step has
  // to come before unregister.
  EXPECT_NE(inspect.out.find("through its COM registration"), std::string::npos) << inspect.out;
  EXPECT_NE(inspect.out.find("ITimeOffsetFilter"), std::string::npos) << inspect.out;
  EXPECT_NE(inspect.out.find("{E6000E5B-715A-4EEE-81D0-3C0FFFEFC96E} Mivo TimeOffset Properties"), std::string::npos);

  Result unreg = RunMivograph({"unregister"});
  ASSERT_EQ(unreg.exitCode, 0u) << unreg.err;
  Result after = RunMivograph({"list"});
  // With no filter left, list counts as a failure: it gives a non-zero exit code and one line of
  // its own on stderr, not an empty list with exit code 0.
  EXPECT_NE(after.exitCode, 0u);
  EXPECT_EQ(after.out.find("Mivo TimeOffset"), std::string::npos) << after.out;
  ASSERT_EQ(OwnErrorLines(after.err).size(), 1u) << after.err;
  EXPECT_NE(after.err.find("no filter of mivo.ax is registered"), std::string::npos);
}
