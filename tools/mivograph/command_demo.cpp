/*
 * Runs a table of ready-made pipelines one after another and leaves their results in a single
 * directory. That directory is created first and then takes the place of {DIR} in each step's text
 * before RunPipeline builds and runs it. Nothing here catches a Failure, so the first step that
 * throws one ends the whole demo.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "demo_catalog.h"
#include "errors.h"
#include "filter_catalog.h"
#include "hresult_names.h"

namespace mivograph {

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement holding the searched text is not
  // expanded again: in "path={DIR}/a" with "out", the match is at 5 and the search goes on from 8.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void MakeDirectories(const std::string& dir) {
  std::wstring path = Widen(dir);
  for (size_t i = 1; i <= path.size(); ++i) {
    // CreateDirectoryW makes one level at a time, so parents come first: "out/x" creates "out",
    // then "out/x".
    if (i == path.size() || path[i] == L'/' || path[i] == L'\\') {
      std::wstring part = path.substr(0, i);
      if (part.size() == 2 && part[1] == L':') continue;
      if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        Fail("demo: cannot create the directory '" + Narrow(part) +
             "': " + HresultName(HRESULT_FROM_WIN32(GetLastError())));
    }
  }
}

}  // namespace

int CommandDemo(const std::string& dirArgument) {
  std::string dir = dirArgument;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  MakeDirectories(dir);
  printf("mivograph demo: writing into %s/\n", dir.c_str());
  int ran = 0;
  for (int i = 0; i < kDemoStepCount; ++i) {
    const DemoStep& step = kDemoSteps[i];
    // A step without a filter name runs unconditionally; one whose filter is not in the catalog is
    // skipped and not counted.
    if (step.filter && !FindFilter(step.filter)) continue;
    std::string pipeline = Replace(step.pipeline, "{DIR}", dir);
    printf("\n  %s\n", pipeline.c_str());
    fflush(stdout);
    RunPipeline(pipeline, 120, true);
    printf("  wrote %s/%s: %s\n", dir.c_str(), step.output, step.what);
    ++ran;
  }
  printf("\n%d pipelines ran; everything is in %s/. To look at the results on Linux:\n", ran, dir.c_str());
  printf("  aplay %s/NAME.wav           (or: sox %s/NAME.wav -n stat)\n", dir.c_str(), dir.c_str());
  printf("  ffplay %s/NAME.y4m          (or mpv, vlc: YUV4MPEG2 opens in any player)\n", dir.c_str());
  printf("  column -s, -t %s/NAME.csv   (sample times in 100-ns units)\n", dir.c_str());
  printf("  ffplay %s/recording.avi     (or mpv, vlc: video and sound in one AVI file)\n", dir.c_str());
  return kExitOk;
}

}  // namespace mivograph
