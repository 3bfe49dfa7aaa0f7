// mivograph in real time: jitter on the sources' stamps (reproducible, bounded, contiguous, the
// media unchanged), testvideosrc's clock=N/D, live sources that produce their media as the
// graph's clock passes it, --clock pacing the platform's renderer, and a run stopped as Ctrl-C
// stops it (the hidden --stop-after) leaving every file complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mivo_module.h"
#include "run_mivograph.h"

using namespace mivo_test;

namespace {

const char kNullRenderer[] = "{C1F400A4-3F08-11D3-9F0B-006008039E37}";

struct Stamp {
  int64_t start = 0, stop = 0;
  long length = 0;
};

// rawsink's CSV log: index,start,stop,length,sync,preroll,discontinuity.
std::vector<Stamp> ReadStamps(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::vector<std::string> lines = Lines(std::string(bytes.begin(), bytes.end()));
  std::vector<Stamp> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    long long index = 0, start = 0, stop = 0, length = 0;
    if (sscanf(lines[i].c_str(), "%lld,%lld,%lld,%lld,", &index, &start, &stop, &length) != 4 ||
        index != static_cast<long long>(i - 1))
      return {};
    rows.push_back({start, stop, static_cast<long>(length)});
  }
  return rows;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

Result RunLine(const std::string& pipeline, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"run", pipeline};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunMivograph(args);
}

// The summary's "wall time X s" (GetTickCount around the run), or -1.
double WallSeconds(const std::string& out) {
  size_t at = out.find("wall time ");
  return at == std::string::npos ? -1.0 : atof(out.c_str() + at + 10);
}

bool HasOwnLine(const std::string& err, const std::string& part) {
  for (const std::string& line : Lines(err))
    if (line.compare(0, 10, "mivograph:") == 0 && line.find(part) != std::string::npos) return true;
  return false;
}

struct JitterCase {
  const char* what;
  std::string source;  // without jitter=
  int64_t jitter;      // as given below, in 100-ns units
  const char* jitterText;
  int64_t period;  // nominal sample length, when a whole number of units (else 0)
  size_t count;
};

}  // namespace

// Each start moves by at most the jitter from the nominal grid, the stream's first start not at
// all; each stop is the next start; the same seed gives the same stamps and another seed others;
// the payload is the same bytes as without jitter.
TEST(CliLive, JitterMovesOnlyTheStampsWithinItsBoundsReproducibly) {
  const std::string t = TempDir();
  std::vector<int16_t> pcm(8000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i * 131);
  ASSERT_TRUE(mivo_test::WriteWavFile(std::wstring(t.begin(), t.end()) + L"jitter_in.wav", 8000, 1, pcm));
  ASSERT_TRUE(WriteFileBytes(t + "jitter_in.yuy2", std::vector<uint8_t>(16 * 8 * 2 * 30, 0x5a)));
  const JitterCase kCases[] = {
      {"10 ms audio blocks, 2 ms", "tonesrc rate=1000 channels=1 seconds=1 block=10", 20000, "2ms", 100000, 100},
      {"40 ms frames, 10 ms", "testvideosrc width=16 height=8 fps=25 count=50", 100000, "10ms", 400000, 50},
      // As much jitter as a block: stamps may go backwards, still contiguous and bounded.
      {"10 ms audio blocks, 10 ms", "tonesrc rate=1000 channels=1 seconds=1 block=10", 100000, "10ms", 100000, 100},
      {"a WAV file's 20 ms blocks, 3 ms", "wavsrc path='" + t + "jitter_in.wav' block=160", 30000, "3ms", 200000, 50},
      {"a raw file's frames, 1 ms", "rawvideosrc path='" + t + "jitter_in.yuy2' width=16 height=8 fps=30", 10000,
       "1ms", 0, 30},
  };
  int n = 0;
  for (const JitterCase& c : kCases) {
    const std::string base = TempDir() + "jitter" + std::to_string(n++);
    auto run = [&](const std::string& settings, const std::string& name) {
      Result r = RunLine(c.source + settings + " ! rawsink path=" + Quote(base + name + ".raw") + " log=" +
                     Quote(base + name + ".csv"));
      EXPECT_EQ(r.exitCode, 0u) << c.what << settings << ": " << r.err;
      return ReadStamps(base + name + ".csv");
    };
    const std::string jitter = std::string(" jitter=") + c.jitterText;
    std::vector<Stamp> plain = run("", "plain"), a = run(jitter, "a"), b = run(jitter + " seed=1", "b"),
                       other = run(jitter + " seed=2", "other");
    ASSERT_EQ(plain.size(), c.count) << c.what;
    ASSERT_EQ(a.size(), c.count) << c.what;
    ASSERT_EQ(b.size(), c.count) << c.what;
    ASSERT_EQ(other.size(), c.count) << c.what;
    int64_t widest = 0;
    bool seedsDiffer = false;
    for (size_t k = 0; k < c.count; ++k) {
      if (c.period) {
        EXPECT_EQ(plain[k].start, static_cast<int64_t>(k) * c.period) << c.what << " sample " << k;
      }
      EXPECT_EQ(a[k].start, b[k].start) << c.what << ": seed 1 is the default, run to run the same";
      EXPECT_EQ(a[k].stop, b[k].stop) << c.what << " sample " << k;
      EXPECT_EQ(a[k].length, plain[k].length) << c.what << " sample " << k;
      const int64_t moved = a[k].start - plain[k].start;
      EXPECT_LE(moved, c.jitter) << c.what << " sample " << k;
      EXPECT_GE(moved, -c.jitter) << c.what << " sample " << k;
      EXPECT_LE(a[k].stop - plain[k].stop, c.jitter) << c.what << " sample " << k;
      EXPECT_GE(a[k].stop - plain[k].stop, -c.jitter) << c.what << " sample " << k;
      if (k + 1 < c.count) {
        EXPECT_EQ(a[k].stop, a[k + 1].start) << c.what << ": contiguous at " << k;
      }
      if (2 * c.jitter < c.period || c.period == 0) {
        EXPECT_LT(a[k].start, a[k].stop) << c.what << " sample " << k;
      }
      widest = std::max(widest, moved < 0 ? -moved : moved);
      seedsDiffer = seedsDiffer || other[k].start != a[k].start;
    }
    EXPECT_EQ(a[0].start, 0) << c.what << ": the stream starts where it would";
    EXPECT_GT(widest, c.jitter / 2) << c.what << ": the stamps do move";
    EXPECT_TRUE(seedsDiffer) << c.what;
    EXPECT_TRUE(ReadFileBytes(base + "a.raw") == ReadFileBytes(base + "plain.raw")) << c.what << ": the media bytes";
  }
}

// clock=N/D scales the frame times as wavsrc's and tonesrc's scale the blocks': the device runs slow.
TEST(CliLive, VideoClockScalesTheFrameTimesExactly) {
  const std::string log = TempDir() + "videoclock.csv";
  Result r = RunLine("testvideosrc width=16 height=8 fps=30000/1001 clock=1001/1000 count=7 ! rawsink log=" + Quote(log));
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  std::vector<Stamp> rows = ReadStamps(log);
  ASSERT_EQ(rows.size(), 7u);
  for (int64_t k = 0; k < 7; ++k) {
    // ⌊10^7 × k × 1001 × 1001 / (30000 × 1000)⌋
    EXPECT_EQ(rows[k].start, k * 10000000 * 1001 * 1001 / 30000000) << "frame " << k;
    EXPECT_EQ(rows[k].stop, (k + 1) * 10000000 * 1001 * 1001 / 30000000) << "frame " << k;
  }
}

struct LiveCase {
  const char* what;
  std::string source;  // without live=1
  std::vector<std::string> options;
  size_t count;
  double mediaSeconds;  // the last stop, near enough
};

// A live source sends exactly its media, on the same stamps as when it is not live, and its last
// block only once the clock has passed the block's end: the run lasts at least the media's time.
// With or without --clock (a live source brings the clock).
TEST(CliLive, LiveSourcesProduceTheirMediaAsTheClockPassesIt) {
  const LiveCase kCases[] = {
      {"tone, --clock", "tonesrc rate=8000 channels=1 seconds=1 block=80", {"--clock"}, 100, 1.0},
      {"tone, the clock implied", "tonesrc rate=8000 channels=1 seconds=1 block=80", {}, 100, 1.0},
      {"tone on a slow device clock", "tonesrc rate=8000 channels=1 seconds=0.5 block=400 clock=2", {"--clock"}, 10,
       1.0},
      {"video with jitter", "testvideosrc width=16 height=8 fps=20 count=20 jitter=5ms seed=9", {"--clock"}, 20, 1.0},
  };
  int n = 0;
  for (const LiveCase& c : kCases) {
    const std::string base = TempDir() + "live" + std::to_string(n++);
    auto sink = [&](const std::string& name) {
      return " ! rawsink path=" + Quote(base + name + ".raw") + " log=" + Quote(base + name + ".csv");
    };
    Result offline = RunLine(c.source + sink("offline"));
    ASSERT_EQ(offline.exitCode, 0u) << c.what << ": " << offline.err;
    Result live = RunLine(c.source + " live=1" + sink("live"), c.options);
    ASSERT_EQ(live.exitCode, 0u) << c.what << ": " << live.err;
    std::vector<Stamp> expected = ReadStamps(base + "offline.csv"), got = ReadStamps(base + "live.csv");
    ASSERT_EQ(got.size(), c.count) << c.what;
    ASSERT_EQ(expected.size(), c.count) << c.what;
    for (size_t k = 0; k < c.count; ++k) {
      EXPECT_EQ(got[k].start, expected[k].start) << c.what << " sample " << k;
      EXPECT_EQ(got[k].stop, expected[k].stop) << c.what << " sample " << k;
      if (k + 1 < c.count) {
        EXPECT_EQ(got[k].stop, got[k + 1].start) << c.what << " sample " << k;
      }
    }
    EXPECT_TRUE(ReadFileBytes(base + "live.raw") == ReadFileBytes(base + "offline.raw")) << c.what;
    // The clock starts when the graph runs, after the wall clock's start: never less than the
    // media's time (less a tick of GetTickCount's resolution).
    EXPECT_NEAR(got.back().stop / 1e7, c.mediaSeconds, 0.01) << c.what;
    EXPECT_GE(WallSeconds(live.out), got.back().stop / 1e7 - 0.03) << c.what << "\n" << live.out;
  }
}

// --clock: the platform's renderer waits on the clock for each frame's time.
TEST(CliLive, ClockPacesThePlatformsRenderer) {
  Result r = RunLine(std::string("testvideosrc width=16 height=8 fps=20 count=20 ! ") + kNullRenderer, {"--clock"});
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // The last frame starts at 0.95 s of stream time.
  EXPECT_GE(WallSeconds(r.out), 0.95 - 0.03) << r.out;
}

struct StopCase {
  const char* what;
  std::string pipeline;  // "{F}" for the output files' stem
  std::vector<std::string> options;
};

// The Ctrl-C path, reached through --stop-after: exit 130 with one line saying so, the summary,
// and every sink's file complete: the WAV's sizes, whole YUV4MPEG2 frames, a log row for every
// payload block. (However little a loaded machine got through by then: CliCtrlC waits for data.)
TEST(CliLive, AStoppedRunLeavesEveryFileComplete) {
  const StopCase kCases[] = {
      {"live tone into WAV", "tonesrc rate=8000 channels=1 seconds=600 block=80 live=1 ! wavsink path='{F}.wav'", {}},
      {"live video into YUV4MPEG2",
       "testvideosrc width=16 height=8 fps=50 count=100000 live=1 ! y4msink path='{F}.y4m'",
       {}},
      {"live video into raw and its log",
       "testvideosrc width=16 height=8 fps=50 count=100000 live=1 ! rawsink path='{F}.raw' log='{F}.csv'",
       {}},
      {"the platform's renderer on the clock", std::string("testvideosrc width=16 height=8 fps=50 count=100000 ! ") +
                                                   kNullRenderer,
       {"--clock"}},
  };
  int n = 0;
  for (const StopCase& c : kCases) {
    const std::string stem = TempDir() + "stopped" + std::to_string(n++);
    std::string pipeline = c.pipeline;
    for (size_t at = pipeline.find("{F}"); at != std::string::npos; at = pipeline.find("{F}"))
      pipeline.replace(at, 3, stem);
    std::vector<std::string> options = c.options;
    options.push_back("--stop-after");
    options.push_back("0.6");
    Result r = RunLine(pipeline, options);
    ASSERT_TRUE(r.finished) << c.what;
    EXPECT_EQ(r.exitCode, 130u) << c.what << ": " << r.err;
    EXPECT_TRUE(HasOwnLine(r.err, "interrupted")) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("wall time"), std::string::npos) << c.what << ": the summary";
    if (pipeline.find("wavsink") != std::string::npos) {
      std::vector<uint8_t> wav = ReadFileBytes(stem + ".wav");
      ASSERT_GE(wav.size(), 44u) << c.what;
      uint32_t riff = 0, data = 0;
      memcpy(&riff, &wav[4], 4);
      memcpy(&data, &wav[40], 4);
      EXPECT_EQ(memcmp(&wav[36], "data", 4), 0) << c.what;
      EXPECT_EQ(riff, wav.size() - 8) << c.what;
      EXPECT_EQ(data, wav.size() - 44) << c.what;
      EXPECT_EQ(data % 160, 0u) << c.what << ": whole blocks";
    }
    if (pipeline.find("y4msink") != std::string::npos) {
      std::vector<uint8_t> y4m = ReadFileBytes(stem + ".y4m");
      std::string text(y4m.begin(), y4m.end());
      size_t header = text.find('\n');
      ASSERT_NE(header, std::string::npos) << c.what;
      EXPECT_EQ(text.compare(0, 10, "YUV4MPEG2 "), 0) << c.what;
      const size_t frame = 6 + 16 * 8 * 2;
      size_t body = y4m.size() - header - 1;
      EXPECT_EQ(body % frame, 0u) << c.what << ": whole frames";
      for (size_t at = header + 1; at + frame <= y4m.size(); at += frame)
        EXPECT_EQ(text.compare(at, 6, "FRAME\n"), 0) << c.what << " at " << at;
    }
    if (pipeline.find("rawsink") != std::string::npos) {
      std::vector<Stamp> rows = ReadStamps(stem + ".csv");
      EXPECT_EQ(ReadFileBytes(stem + ".raw").size(), rows.size() * 256) << c.what;
    }
  }
}

// A real Ctrl-C, in a console of this test's own (its CTest entry runs it alone): the event goes
// to every process of the console, this one ignoring it. mivograph is sent it once it is writing,
// so once its handler is in place; it stops as --stop-after does.
TEST(CliCtrlC, ARealCtrlCStopsTheRunAndLeavesTheFileComplete) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  const std::string wav = TempDir() + "ctrl_c.wav";
  bool sent = false;
  Result r = RunMivograph({"run", "tonesrc rate=8000 channels=1 seconds=600 block=80 live=1 ! wavsink path=" +
                                      Quote(wav)},
                          60000, [&](unsigned long) {
                            // Ignored here; set after mivograph started, so it does not inherit it.
                            SetConsoleCtrlHandler(nullptr, TRUE);
                            // Bounded: the file grows past its header within 20 s or the test fails.
                            for (int i = 0; i < 1000 && ReadFileBytes(wav).size() <= 44; ++i) Sleep(20);
                            sent = ReadFileBytes(wav).size() > 44 && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
                          });
  SetConsoleCtrlHandler(nullptr, FALSE);
  ASSERT_TRUE(sent) << "no data written, or no console event: " << GetLastError();
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 130u) << r.err;
  EXPECT_TRUE(HasOwnLine(r.err, "interrupted")) << r.err;
  EXPECT_NE(r.out.find("wall time"), std::string::npos) << r.out;
  std::vector<uint8_t> bytes = ReadFileBytes(wav);
  ASSERT_GE(bytes.size(), 44u);
  uint32_t riff = 0, data = 0;
  memcpy(&riff, &bytes[4], 4);
  memcpy(&data, &bytes[40], 4);
  EXPECT_EQ(riff, bytes.size() - 8);
  EXPECT_EQ(data, bytes.size() - 44);
  EXPECT_EQ(data % 160, 0u) << "whole blocks";
}
