/*
 * Turns a pipeline line into elements, branches and resolved references. Words splits the text
 * into words and '!' marks, then ParsePipeline walks them with one index, filling the elements and
 * branches and noting each name= in a map. References get their element index in a last loop,
 * because an ID may be used before the element that declares it. Malformed input goes to
 * FailUsage, and the code after those calls relies on it not returning.
 */
#include "pipeline_parse.h"

#include <map>

#include "errors.h"

namespace mivograph {

namespace {

struct Word {
  std::string text;
  bool bang = false;    // a '!' between elements
  bool quoted = false;  // held a quote: always a value, never a reference
};

// The line as words and '!', honouring quotes.
std::vector<Word> Words(const std::string& text) {
  std::vector<Word> words;
  Word word;
  bool inWord = false;
  // Closes the open word, if there is one, and resets it so that the quoted flag does not carry
  // over to the next word.
  auto end = [&]() {
    if (inWord) words.push_back(word);
    word = Word();
    inWord = false;
  };
  for (size_t pos = 0; pos < text.size();) {
    char c = text[pos++];
    if (c == '!') {
      end();
      Word bang;
      bang.bang = true;
      words.push_back(bang);
    } else if (c == '"' || c == '\'') {
      // Only the same quote character ends the run, so spaces, '!' and the other quote stay text.
      // Quotes may sit inside a word: path='a b'c becomes path=a bc.
      size_t close = text.find(c, pos);
      if (close == std::string::npos) FailUsage("pipeline: unterminated quote");
      word.text += text.substr(pos, close - pos);
      word.quoted = true;
      pos = close + 1;
      // Set here too, so that an empty pair of quotes still makes a word.
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      end();
    } else {
      word.text += c;
      inWord = true;
    }
  }
  end();
  return words;
}

bool IsSetting(const Word& w) { return w.quoted || w.text.find('=') != std::string::npos; }

}  // namespace

// For "a name=t ! b t. ! c" the elements are a, b, c and the branches [a, b] and [t., c], where t.
// ends up with element index 0.
PipelineSpec ParsePipeline(const std::string& text) {
  const std::vector<Word> words = Words(text);
  PipelineSpec spec;
  std::vector<BranchItem> branch;
  std::map<std::string, int> ids;
  int written = 0;  // elements and references, for "element N"
  size_t i = 0;
  auto endBranch = [&]() {
    if (!branch.empty()) spec.branches.push_back(branch);
    branch.clear();
  };
  for (;;) {
    // One element (or reference) after a '!' or at the start of a branch.
    ++written;
    // Also catches an empty line (element 1) and a trailing '!', since i then equals words.size().
    if (i >= words.size() || words[i].bang)
      FailUsage("pipeline: empty element " + std::to_string(written) + " (two '!' in a row, or one at an end)");
    if (IsSetting(words[i]))
      FailUsage("pipeline: element " + std::to_string(written) + " starts with a setting '" + words[i].text +
                "', not a name");
    const std::string& head = words[i].text;
    BranchItem item;
    item.text = head;
    // The first dot ends the ID: a name= value cannot contain one, so any further dot belongs to
    // the pin text.
    size_t dot = head.find('.');
    if (dot != std::string::npos) {
      item.reference = true;
      item.pin = head.substr(dot + 1);
      if (dot == 0) FailUsage("pipeline: '" + head + "' names no element before the '.'");
      ++i;
      if (i < words.size() && !words[i].bang && IsSetting(words[i]))
        FailUsage("pipeline: '" + head + "' stands for a pin of " + head.substr(0, dot) +
                  ", which takes no settings ('" + words[i].text + "')");
    } else {
      ElementSpec element;
      element.name = head;
      for (++i; i < words.size() && !words[i].bang && IsSetting(words[i]); ++i) {
        const std::string& w = words[i].text;
        // Splits at the first '=', so a value may itself contain '='.
        size_t eq = w.find('=');
        if (eq == std::string::npos || eq == 0) FailUsage(element.name + ": '" + w + "' is not key=value");
        std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        if (key == "name") {
          if (value.empty() || value.find_first_of(".! \t\r\n'\"=") != std::string::npos)
            FailUsage(element.name + ": name='" + value + "' is not a name (one word without '.', '!' or '=')");
          // The element is not in spec.elements yet, so its index is the current size; repeating
          // the same name on one element is therefore accepted.
          auto seen = ids.find(value);
          if (seen != ids.end() && seen->second != static_cast<int>(spec.elements.size()))
            FailUsage("pipeline: the name '" + value + "' is given twice (" + spec.elements[seen->second].name +
                      " and " + element.name + ")");
          element.id = value;
          ids[value] = static_cast<int>(spec.elements.size());
        } else {
          element.settings.emplace_back(key, value);
        }
      }
      item.element = static_cast<int>(spec.elements.size());
      spec.elements.push_back(element);
    }
    branch.push_back(item);
    if (i >= words.size()) break;
    if (words[i].bang) {
      ++i;
      continue;
    }
    endBranch();  // a word, not '!': the next branch begins
  }
  endBranch();
  for (size_t b = 0; b < spec.branches.size(); ++b) {
    std::vector<BranchItem>& items = spec.branches[b];
    for (size_t k = 0; k < items.size(); ++k) {
      BranchItem& item = items[k];
      if (!item.reference) continue;
      std::string id = item.text.substr(0, item.text.find('.'));
      auto found = ids.find(id);
      if (found == ids.end())
        FailUsage("pipeline: '" + item.text + "': no element is named '" + id + "' (name=" + id + ")");
      item.element = found->second;
      // Checked before the position rules below, which can then assume at least two items.
      if (items.size() == 1)
        FailUsage("pipeline: the branch '" + item.text + "' ends nowhere: a pin of " + id + " starts a branch ('" + id +
                  ". ! ...') or ends one ('... ! " + id + ".')");
      if (k != 0 && k + 1 != items.size())
        FailUsage("pipeline: '" + item.text + "' in the middle of a branch: a pin of " + id +
                  " can only start or end one");
      if (k + 1 == items.size() && !item.pin.empty())
        FailUsage("pipeline: '" + item.text + "' ends a branch: it stands for " + id + "'s next free input pin ('" +
                  id + ".'), which has no name");
    }
  }
  return spec;
}

}  // namespace mivograph
