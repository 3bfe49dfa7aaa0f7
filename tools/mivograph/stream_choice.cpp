/*
 * Turns the text of a stream choice into a kind and index, and a choice back into words for
 * messages.
 */
#include "stream_choice.h"

#include <cctype>

namespace mivograph {

bool ParseStreamChoice(const std::string& text, StreamChoice* choice) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "video" || lower == "audio") {
    choice->kind = lower == "video" ? StreamChoice::Kind::Video : StreamChoice::Kind::Audio;
    return true;
  }
  // Six digits at most keep n within an int. A rejected text leaves *choice unchanged.
  if (text.empty() || text.size() > 6) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  choice->kind = StreamChoice::Kind::Index;
  choice->index = n;
  return true;
}

std::string DescribeStreamChoice(const StreamChoice& choice) {
  switch (choice.kind) {
    case StreamChoice::Kind::Video:
      return "the first video stream";
    case StreamChoice::Kind::Audio:
      return "the first audio stream";
    case StreamChoice::Kind::Index:
      return "stream " + std::to_string(choice.index);
    // Leaves the switch for the final return, which also serves a kind outside the enum.
    case StreamChoice::Kind::FirstTaken:
      break;
  }
  return "the first stream it takes";
}

}  // namespace mivograph
