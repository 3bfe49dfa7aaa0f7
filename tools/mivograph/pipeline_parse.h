// PIPELINE text: elements separated by '!', each "NAME key=value ...", in one or more branches.
// A branch ends where an element is not followed by '!'; the next word starts the next branch.
// `name=ID` names an element; `ID.` (or `ID.PIN`) later or earlier in the line stands for its
// next free pin: an output pin at the start of a branch, an input pin at its end.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace mivograph {

struct ElementSpec {
  std::string name;
  std::vector<std::pair<std::string, std::string>> settings;  // in the order given, without name=
  std::string id;                                              // name=ID, or empty
};

// One place of a branch: an element written there, or a reference `ID.PIN` to one written
// anywhere in the line.
struct BranchItem {
  int element = -1;     // index into PipelineSpec::elements
  bool reference = false;
  std::string pin;      // a reference's text after the dot: "" for the next free pin
  std::string text;     // as written, for messages
};

struct PipelineSpec {
  std::vector<ElementSpec> elements;              // each element once, in the order written
  std::vector<std::vector<BranchItem>> branches;  // each item's output goes into the next one's input
  size_t size() const { return elements.size(); }
  const ElementSpec& operator[](size_t i) const { return elements[i]; }
};

// Values may be quoted with ' or " to hold spaces or '!'. Throws a usage Failure: a name given
// twice or not given, a reference in the middle of a branch or alone.
PipelineSpec ParsePipeline(const std::string& text);

}  // namespace mivograph
