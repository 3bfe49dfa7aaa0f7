// Pipelines that end in the platform's filters: a filter named by its class identifier, and
// `render`, which leaves the choice of renderer to the graph manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_mivograph.h"

using namespace mivo_test;

namespace {

const char kNullRenderer[] = "{C1F400A4-3F08-11D3-9F0B-006008039E37}";

std::vector<std::string> OwnErrorLines(const std::string& err) {
  std::vector<std::string> own;
  for (const std::string& line : Lines(err))
    if (line.compare(0, 10, "mivograph:") == 0) own.push_back(line);
  return own;
}

struct EndCase {
  const char* what;
  std::string source;  // everything before the end element
  const char* stream;  // how the failure names the stream's type
};

const EndCase kCases[] = {
    {"audio through our filter", "tonesrc seconds=0.2 ! TimeOffset offset=-50ms", "Audio PCM 44100 Hz 2 ch 16 bit"},
    {"video from the host", "testvideosrc count=5", "Video YUY2 640x480"},
};

}  // namespace

TEST(CliEnds, AFilterByClsidEndsThePipelineAndRunsToItsEnd) {
  for (const EndCase& c : kCases) {
    Result r = RunMivograph({"run", c.source + " ! " + kNullRenderer});
    ASSERT_TRUE(r.finished) << c.what << ": still running";
    EXPECT_EQ(r.exitCode, 0u) << c.what << ": " << r.err;
    EXPECT_TRUE(OwnErrorLines(r.err).empty()) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find(kNullRenderer), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find("wall time"), std::string::npos) << c.what << ": " << r.out;
  }
}

// A build machine has no renderer for either stream; a desktop may have one, and then the run
// completes and the summary names what the graph manager inserted.
TEST(CliEnds, RenderUsesThePlatformsRendererOrSaysWhyItCannot) {
  for (const EndCase& c : kCases) {
    Result r = RunMivograph({"run", c.source + " ! render"});
    ASSERT_TRUE(r.finished) << c.what << ": still running";
    if (r.exitCode == 0) {
      EXPECT_NE(r.out.find("render: through "), std::string::npos) << c.what << ": " << r.out;
      continue;
    }
    EXPECT_EQ(r.exitCode, 1u) << c.what << ": " << r.err;
    std::vector<std::string> own = OwnErrorLines(r.err);
    ASSERT_EQ(own.size(), 1u) << c.what << ": " << r.err;
    for (const char* part : {"render: the platform has no renderer", c.stream, "VFW_E_CANNOT_RENDER"})
      EXPECT_NE(own[0].find(part), std::string::npos) << c.what << ": " << own[0];
    EXPECT_EQ(r.out.find("wall time"), std::string::npos) << c.what << ": no summary after a failure";
  }
}
