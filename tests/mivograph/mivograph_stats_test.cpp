// mivograph's view of the library filters' counters: the summary's block per filter, the
// --stats lines while a graph runs, and inspect's block after the paused preroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_mivograph.h"

using namespace mivo_test;

namespace {

// 1 s of 44.1 kHz stereo in ten 100 ms blocks, 150 ms earlier: block 0 lies wholly before zero
// (emptied), block 1 is cut to its last 50 ms. The buffer filter then skips blocks 0 to 2.
const char kAudioPipeline[] =
    "tonesrc seconds=1 block=4410 ! TimeOffset offset=-150ms ! BufferFilter skip=3 ! nullsink";
// 30 fps into 15 fps: frames 0, 1, 2 go, then every second one.
const char kVideoPipeline[] = "testvideosrc fps=30 count=30 width=64 height=48 ! VideoFrameEater rate=15 ! nullsink";

struct BlockCase {
  const char* what;
  const char* pipeline;
  std::vector<std::string> lines;  // each must appear whole, in this order
};

const BlockCase kBlockCases[] = {
    {"time offset, then the buffer filter",
     kAudioPipeline,
     {"TimeOffset                 10           10         149940",
      "BufferFilter               10            7         123480", "TimeOffset statistics",
      "  stream samplesIn=10 samplesOut=10 bytesIn=176400 bytesOut=149940 discontinuities=1 bufferWaitTime=0",
      "  notDelivered notStreaming=0 rejected=0 noBuffer=0 refusedDownstream=0 discarded=0 dropped=0",
      "  times lastStartIn=9000000 lastStopIn=10000000 lastStartOut=7500000 lastStopOut=8500000",
      "  timeOffset samplesCut=1 samplesEmptied=1", "BufferFilter statistics",
      "  notDelivered notStreaming=0 rejected=0 noBuffer=0 refusedDownstream=0 discarded=0 dropped=3",
      "  times lastStartIn=7500000 lastStopIn=8500000 lastStartOut=7500000 lastStopOut=8500000"}},
    {"frame eater",
     kVideoPipeline,
     {"VideoFrameEater statistics",
      "  notDelivered notStreaming=0 rejected=0 noBuffer=0 refusedDownstream=0 discarded=0 dropped=14",
      "  times lastStartIn=9666666 lastStopIn=10000000 lastStartOut=9333333 lastStopOut=9666666",
      "  pacer framesPaced=30 framesDropped=14 framesRepeated=0 lastOffset=-1.500 "
      "droppedFrameNumbers=3,5,7,9,11,13,15,17,19,21,23,25,27,29"}},
};

// Lines of text that start with prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

// Each line must hold every text of parts.
void ExpectLineWith(const std::string& text, const std::string& start, const std::vector<std::string>& parts,
                    const char* what) {
  std::vector<std::string> found = LinesStartingWith(text, start);
  ASSERT_EQ(found.size(), 1u) << what << ": one line starting '" << start << "' in\n" << text;
  for (const std::string& part : parts) EXPECT_NE(found[0].find(part), std::string::npos) << what << ": " << found[0];
}

// True when lines follow one another in text (whose line ends may be CR LF).
bool HasConsecutiveLines(const std::string& text, const std::vector<std::string>& lines) {
  std::vector<std::string> all = Lines(text);
  for (size_t at = 0; at + lines.size() <= all.size(); ++at)
    if (std::equal(lines.begin(), lines.end(), all.begin() + static_cast<long>(at))) return true;
  return false;
}

struct StatsLine {
  double seconds = 0;
  std::string filter;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// "stats 1.0 s NAME: key=value ..."; false when the line has another shape.
bool ParseStatsLine(const std::string& line, StatsLine* parsed) {
  std::istringstream in(line);
  std::string word, unit;
  if (!(in >> word) || word != "stats" || !(in >> parsed->seconds) || !(in >> unit) || unit != "s") return false;
  if (!(in >> parsed->filter) || parsed->filter.size() < 2 || parsed->filter.back() != ':') return false;
  parsed->filter.pop_back();
  while (in >> word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) return false;
    parsed->pairs.push_back({word.substr(0, eq), word.substr(eq + 1)});
  }
  return !parsed->pairs.empty();
}

std::vector<std::string> Keys(const StatsLine& line) {
  std::vector<std::string> keys;
  for (const auto& kv : line.pairs) keys.push_back(kv.first);
  return keys;
}

}  // namespace

TEST(CliStats, SummaryPrintsEveryLibraryFiltersCounters) {
  for (const BlockCase& c : kBlockCases) {
    Result r = RunMivograph({"run", c.pipeline});
    ASSERT_TRUE(r.finished) << c.what;
    ASSERT_EQ(r.exitCode, 0u) << c.what << ": " << r.err;
    std::vector<std::string> lines = Lines(r.out);
    size_t at = 0;
    for (const std::string& expected : c.lines) {
      while (at < lines.size() && lines[at].compare(0, expected.size(), expected) != 0) ++at;
      EXPECT_LT(at, lines.size()) << c.what << ": no line '" << expected << "' (in order) in\n" << r.out;
    }
  }
  // Counters whose values depend on timing: present, with what the run decides exactly.
  Result audio = RunMivograph({"run", kAudioPipeline});
  ASSERT_EQ(audio.exitCode, 0u) << audio.err;
  ExpectLineWith(audio.out, "  buffering ", {"queuedNow=0 ", "samplesSkipped=3"}, "buffer filter");
  Result resample = RunMivograph({"run", "tonesrc seconds=1 block=4410 ! AudioResample ! nullsink"});
  ASSERT_EQ(resample.exitCode, 0u) << resample.err;
  ExpectLineWith(resample.out, "  audioResample ",
                 {"inputFrames=44100 ",
                  "silenceFrames=0 skippedInputFrames=0 lastDriftFrames=0 correctionsSpread=0 "
                  "correctionsAtOnce=0"},
                 "audio resample");
  Result video =
      RunMivograph({"run", "testvideosrc fps=30 count=30 width=64 height=48 ! VideoBufferFilter ! nullsink"});
  ASSERT_EQ(video.exitCode, 0u) << video.err;
  ExpectLineWith(video.out, "  buffering ", {"queuedNow=0 ", "samplesSkipped=0"}, "video buffer filter");
  ExpectLineWith(video.out, "  pacer ", {"framesPaced=30 framesDropped=14 framesRepeated=0 "}, "video buffer filter");
}

// The record's smooth setting in a run: set, shown, and with the tone source's exact stamps at its
// nominal rate the estimate corrects nothing at once and counts no spread corrections.
TEST(CliStats, TheResampleFiltersSmoothSettingRuns) {
  Result r = RunMivograph({"run", "tonesrc seconds=2 block=441 ! AudioResample compensate=1 smooth=1 ! nullsink"});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  ExpectLineWith(r.out, "AudioResample: ", {"compensate=1 (on) ", "smooth=1 (on) "}, "settings");
  ExpectLineWith(r.out, "  audioResample ",
                 {"inputFrames=88200 ", "silenceFrames=0 skippedInputFrames=0 ",
                  "correctionsSpread=0 correctionsAtOnce=0 audioRateErrorPpm="},
                 "audio resample");
}

// The run is ended by --timeout, so its length is known; a line per filter each whole second.
TEST(CliStats, StatsPrintsALinePerFilterEachSecondOfTheRun) {
  Result r = RunMivograph({"run",
                           "testvideosrc count=100000000 width=64 height=48 ! VideoFrameEater rate=15 ! "
                           "BufferFilter ! nullsink",
                           "--stats", "--timeout", "2.5"});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 3u) << r.err;
  const std::vector<std::string> eaterKeys = {"samplesIn",     "samplesOut",     "bytesOut",  "notDelivered",
                                              "framesDropped", "framesRepeated", "lastOffset"};
  const std::vector<std::string> bufferKeys = {"samplesIn", "samplesOut", "bytesOut",      "notDelivered",
                                               "queuedNow", "mostQueued", "samplesSkipped"};
  std::vector<std::string> lines = LinesStartingWith(r.out, "stats ");
  ASSERT_EQ(lines.size(), Lines(r.out).size()) << "only stats lines on stdout after a timeout:\n" << r.out;
  // At 1 s and 2 s: the second may slip past the end under a heavy load, never a third in 2.5 s.
  ASSERT_GE(lines.size(), 2u) << r.out;
  ASSERT_LE(lines.size(), 4u) << r.out;
  ASSERT_EQ(lines.size() % 2, 0u) << "a line per filter each time:\n" << r.out;
  double lastSeconds = 0;
  long long lastEaterIn = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    StatsLine line;
    ASSERT_TRUE(ParseStatsLine(lines[i], &line)) << lines[i];
    EXPECT_EQ(line.filter, i % 2 == 0 ? "VideoFrameEater" : "BufferFilter") << lines[i];
    EXPECT_EQ(Keys(line), i % 2 == 0 ? eaterKeys : bufferKeys) << lines[i];
    EXPECT_GE(line.seconds, 1.0 + static_cast<double>(i / 2)) << lines[i];
    EXPECT_LE(line.seconds, 2.5) << lines[i];
    if (i % 2 == 0) {
      EXPECT_GT(line.seconds, lastSeconds) << lines[i];
      lastSeconds = line.seconds;
      const long long in = std::atoll(line.pairs[0].second.c_str());
      EXPECT_GT(in, lastEaterIn) << "frames keep arriving: " << lines[i];
      lastEaterIn = in;
    }
  }

  // A run shorter than a second ends without waiting for the reader, with no line.
  Result quick = RunMivograph({"run", kAudioPipeline, "--stats"});
  ASSERT_EQ(quick.exitCode, 0u) << quick.err;
  EXPECT_NE(quick.out.find("wall time"), std::string::npos) << quick.out;
  const size_t wallAt = quick.out.find("wall time ");
  const double wall = wallAt == std::string::npos ? 0 : std::atof(quick.out.c_str() + wallAt + 10);
  EXPECT_LE(LinesStartingWith(quick.out, "stats ").size(), 2 * static_cast<size_t>(wall)) << quick.out;
}

TEST(CliStats, InspectShowsTheCountersAfterThePausedPreroll) {
  Result r = RunMivograph({"inspect", kAudioPipeline});
  ASSERT_TRUE(r.finished);
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "(graph connected and paused)").size(), 1u) << r.out;
  EXPECT_TRUE(HasConsecutiveLines(
      r.out, {"  statistics",
              "    stream samplesIn=10 samplesOut=10 bytesIn=176400 bytesOut=149940 discontinuities=1 bufferWaitTime=0",
              "    notDelivered notStreaming=0 rejected=0 noBuffer=0 refusedDownstream=0 discarded=0 dropped=0",
              "    times lastStartIn=9000000 lastStopIn=10000000 lastStartOut=7500000 lastStopOut=8500000",
              "    timeOffset samplesCut=1 samplesEmptied=1", "  pages"}))
      << r.out;
  ExpectLineWith(r.out, "    buffering ", {"queuedNow=0 ", "samplesSkipped=3"}, "buffer filter");
  EXPECT_NE(r.out.find("IMivoStatistics"), std::string::npos) << r.out;
  // Our host's elements have no counters of their own.
  EXPECT_EQ(LinesStartingWith(r.out, "  statistics").size(), 2u) << r.out;
}
