// One filter's case of filter_graph_test: a file through the platform's parser and the filter to
// our sink. Each filter's test folder that has one keeps it in filter_graph_case.cpp, which the
// test program takes from every filter's folder (tests/platform/CMakeLists.txt); the case
// registers itself, so the program names no filter.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "avi_file.h"
#include "expected_pictures.h"
#include "media_types.h"
#include "mivo_module.h"
#include "paced_avi_frames.h"
#include "test_sink.h"

namespace filter_graph {

using mivo_test::ReceivedSample;

// What the file holds: 16-bit PCM, or the YUY2 frames of an AVI file.
struct Medium {
  std::vector<int16_t> pcm;
  std::vector<std::vector<uint8_t>> frames;
};

struct WaveFile {
  int rate, channels, seconds;
  std::function<std::vector<int16_t>(size_t count)> samples;  // count interleaved samples
};

struct AviFile {
  int width, height, frames;
  std::function<std::vector<uint8_t>(int index)> frame;
};

// One filter's graph: its source file, its settings, and what must come out of it. A hook left
// empty is skipped.
struct GraphCase {
  const char* name;
  const CLSID* clsid;
  bool wave;  // a WAVE file through the WAVE Parser; else an AVI file through the AVI Splitter
  WaveFile waveFile;
  AviFile aviFile;
  std::function<void(IBaseFilter*)> beforeConnect;
  std::function<void(IBaseFilter*)> afterConnect;
  std::function<void(IBaseFilter*)> atEndOfStream;  // while the graph still runs
  std::function<void(const Medium&, const std::vector<ReceivedSample>&)> expectSamples;
  std::function<void(IBaseFilter*)> afterStop;  // still in the graph
};

// Every filter's case, in the order the program's objects registered them.
std::vector<GraphCase>& GraphCases();

// A filter's case, added to GraphCases() while the program starts.
struct RegisteredCase {
  explicit RegisteredCase(GraphCase c) { GraphCases().push_back(std::move(c)); }
};

template <typename Interface>
inline ComPtr<Interface> Control(IBaseFilter* filter, REFIID iid) {
  ComPtr<Interface> control;
  EXPECT_EQ(filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress()), S_OK);
  return control;
}

inline std::vector<uint8_t> BytesOf(const std::vector<int16_t>& pcm, size_t from = 0) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  return std::vector<uint8_t>(bytes + from, bytes + pcm.size() * 2);
}

}  // namespace filter_graph
