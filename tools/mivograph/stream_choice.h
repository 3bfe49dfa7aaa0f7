// filesrc's stream=: which of the file's streams feeds the next element.
#pragma once
#include <string>

namespace mivograph {

struct StreamChoice {
  // FirstTaken: the first stream the next element takes; Index: the index-th output pin, from 0,
  // of the filter that splits the file.
  enum class Kind { FirstTaken, Video, Audio, Index };
  Kind kind = Kind::FirstTaken;
  int index = 0;
};

// "video", "audio" (any case) or a stream number from 0; false for anything else.
bool ParseStreamChoice(const std::string& text, StreamChoice* choice);
// "stream 2", "the video stream", "the first stream it takes".
std::string DescribeStreamChoice(const StreamChoice& choice);

}  // namespace mivograph
