// A filter's settings table as its docs page shows it, from the filter's record:
// scripts/settings_docs writes it into the page and its test compares the page with it.
#include <cstdio>
#include <string>

#include "commands.h"
#include "errors.h"
#include "filter_catalog.h"

namespace mivograph {

namespace {

std::string Cell(const std::string& text) { return text.empty() ? " |" : " " + text + " |"; }

}  // namespace

int CommandSettingsTable(const std::string& name) {
  const mivo::FilterDescription* filter = FindFilter(name);
  if (!filter) FailUsage("no filter of the library is called '" + name + "'");
  printf("| setting | method | unit | default |\n|---|---|---|---|\n");
  for (int i = 0; i < filter->settingCount;) {
    const mivo::FilterSetting& first = filter->settings[i];
    std::string names = first.name;
    std::string defaults = first.docs.defaultText ? first.docs.defaultText : first.defaultValue;
    // The rows set through the same method as this one, with no methods of their own.
    for (++i; i < filter->settingCount && !filter->settings[i].docs.methods; ++i) {
      names += std::string(", ") + filter->settings[i].name;
      if (!first.docs.defaultText) defaults += std::string(", ") + filter->settings[i].defaultValue;
    }
    if (!first.set) names += " (read-only)";
    printf("|%s%s%s%s\n", Cell(names).c_str(), Cell(first.docs.methods ? first.docs.methods : "").c_str(),
           Cell(first.docs.unit).c_str(), Cell(defaults).c_str());
  }
  return kExitOk;
}

}  // namespace mivograph
