/*
 * Turns pipeline text into a list of element specs in a single pass. One function collects the
 * words up to the next '!' and the other makes them a name with settings, both moving one shared
 * position through the text.
 */
#include "pipeline_parse.h"

#include "errors.h"

namespace mivograph {

namespace {

// Splits one element's text into words, honouring quotes.
std::vector<std::string> Words(const std::string& text, size_t* pos) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  while (*pos < text.size()) {
    char c = text[*pos];
    // The '!' is left unread, so the caller can tell a separator from the end of the text.
    if (c == '!') break;
    ++*pos;
    if (c == '"' || c == '\'') {
      size_t end = text.find(c, *pos);
      if (end == std::string::npos) FailUsage("pipeline: unterminated quote");
      word += text.substr(*pos, end - *pos);
      *pos = end + 1;
      // Set even for empty quotes, so "" counts as a word. Quoted text joins what touches it:
      // path='a b'.wav becomes path=a b.wav.
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

std::vector<ElementSpec> ParsePipeline(const std::string& text) {
  std::vector<ElementSpec> elements;
  size_t pos = 0;
  for (;;) {
    std::vector<std::string> words = Words(text, &pos);
    if (words.empty())
      FailUsage("pipeline: empty element " + std::to_string(elements.size() + 1) +
                " (two '!' in a row, or one at an end)");
    ElementSpec spec;
    spec.name = words[0];
    if (spec.name.find('=') != std::string::npos)
      FailUsage("pipeline: element " + std::to_string(elements.size() + 1) + " starts with a setting '" + spec.name +
                "', not a name");
    for (size_t i = 1; i < words.size(); ++i) {
      size_t eq = words[i].find('=');
      // The first '=' splits the word, so a value may contain more of them or be empty, but a key
      // may not be empty.
      if (eq == std::string::npos || eq == 0) FailUsage(spec.name + ": '" + words[i] + "' is not key=value");
      spec.settings.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    elements.push_back(spec);
    if (pos >= text.size()) break;
    ++pos;  // the '!'
  }
  return elements;
}

}  // namespace mivograph
