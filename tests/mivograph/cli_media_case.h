// Which streams of the real media a library filter takes in mivograph's CliMedia test, and how
// many samples it must deliver for them. Each filter keeps its row in its test folder
// (tests/<filter>/cli_media_case.cpp, which defines CliMediaCaseRows_<filter>()); a filter without
// one takes its medium's kind and must deliver some samples.
#pragma once
#include <vector>

namespace mivo_test {

enum class SamplesOut {
  OnePerIn,  // one sample out for every sample in
  Fewer,     // paced down from faster sources: fewer, and some
  Some,
};

struct CliMediaCase {
  const char* filter;  // the element's name
  bool video, audio;   // the stream kinds it takes
  SamplesOut out;
};

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<CliMediaCase>& CliMediaCaseRows();

}  // namespace mivo_test
