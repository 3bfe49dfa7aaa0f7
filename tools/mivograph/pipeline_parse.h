// PIPELINE text: elements separated by '!', each "NAME key=value ...".
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace mivograph {

struct ElementSpec {
  std::string name;
  std::vector<std::pair<std::string, std::string>> settings;  // in the order given
};

// Values may be quoted with ' or " to hold spaces or '!'. Throws a usage Failure.
std::vector<ElementSpec> ParsePipeline(const std::string& text);

}  // namespace mivograph
