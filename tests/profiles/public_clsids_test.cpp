// Hosts take the library's class identifiers from include/mivo/mivo_clsids.h, written by hand:
// every class a record or a class-table row names has its line there, CLSID_ and the display
// name without spaces, with the record's value and a comment that shows it; and the header
// names no class the library lacks.
#include <gtest/gtest.h>

#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include <filter_profiles.h>

#include "public_clsids.h"

namespace {

// One class as a record or a class-table row names it. `where` serves the failure messages only;
// `clsid` points into those tables and is not owned.
struct LibraryClass {
  std::string where;
  std::string displayName;
  const CLSID* clsid;
};

// Cuts each wide character to one char, so only ASCII text comes through unchanged.
std::string Narrow(const wchar_t* text) {
  std::string s;
  for (; *text; ++text) s += static_cast<char>(*text);
  return s;
}

// Gives the registry form in upper case, so that comparing two strings does not depend on the case
// of hex digits. The 40 characters hold the 38 of a braced GUID and its terminating null.
std::string Braced(const CLSID& clsid) {
  wchar_t text[40];
  StringFromGUID2(clsid, text, 40);
  std::string s = Narrow(text);
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Drops spaces and keeps everything else, case included: "Audio Delay" would give
// CLSID_AudioDelay.
std::string PublicName(const std::string& displayName) {
  std::string name = "CLSID_";
  for (char c : displayName)
    if (c != ' ') name += c;
  return name;
}

// Collects each record's filter class, then its property pages, then the class-table rows. A class
// named in more than one place is listed once for each; that does no harm, as one test checks
// every entry by itself and the other puts the names into a set.
std::vector<LibraryClass> LibraryClasses() {
  std::vector<LibraryClass> classes;
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    const std::string where = std::string("the record of ") + record->shortName;
    classes.push_back({where, Narrow(record->displayName), record->clsid});
    for (int i = 0; i < record->pageCount; ++i)
      classes.push_back({where, Narrow(record->pages[i].displayName), record->pages[i].clsid});
  }
  for (const ClassTable& table : kClassTables)
    for (size_t i = 0; i < table.count; ++i)
      classes.push_back({std::string(table.filter) + "'s class-table rows", Narrow(table.rows[i].m_Name),
                         table.rows[i].m_ClsID});
  return classes;
}

// Exact, case-sensitive search; null when the header has no such line, which callers must check
// before using the result.
const PublicClass* FindPublic(const std::string& name) {
  for (const PublicClass& c : kPublicClasses)
    if (name == c.name) return &c;
  return nullptr;
}

TEST(PublicClsids, EveryLibraryClassHasItsLineWithItsValue) {
  for (const LibraryClass& c : LibraryClasses()) {
    const std::string name = PublicName(c.displayName);
    const PublicClass* line = FindPublic(name);
    if (!line) {
      // A non-fatal failure and a continue: the checks below need the line, while the loop goes
      // on, so one run reports every missing class.
      ADD_FAILURE() << c.where << ": \"" << c.displayName << "\" " << Braced(*c.clsid)
                    << " has no line in include/mivo/mivo_clsids.h; add `// " << Braced(*c.clsid) << " \""
                    << c.displayName << "\"` and `static const CLSID " << name << " = {...};`";
      continue;
    }
    EXPECT_TRUE(IsEqualCLSID(*line->clsid, *c.clsid))
        << c.where << ": \"" << c.displayName << "\" is " << Braced(*c.clsid) << ", include/mivo/mivo_clsids.h's "
        << name << " is " << Braced(*line->clsid);
    // PublicName loses the spaces, so "Audio Delay" and "AudioDelay" would find the same line;
    // only this comparison of the full display names tells them apart.
    EXPECT_EQ(std::string(line->displayName), c.displayName)
        << "include/mivo/mivo_clsids.h: the comment above " << name << " names another class";
  }
}

// The reverse direction: starts from the header's lines, so a line left behind after its class was
// removed or renamed fails here.
TEST(PublicClsids, EveryLineIsALibraryClassAndShowsItsValue) {
  std::set<std::string> library;
  for (const LibraryClass& c : LibraryClasses()) library.insert(PublicName(c.displayName));
  // With an empty table the loop below would check nothing and the test would pass.
  ASSERT_GT(std::size(kPublicClasses), 0u) << "no class line read from include/mivo/mivo_clsids.h";
  for (const PublicClass& line : kPublicClasses) {
    EXPECT_TRUE(library.count(line.name))
        << "include/mivo/mivo_clsids.h: " << line.name << " is no class of the library (no record or class-table "
        << "row has that display name)";
    // The comment's GUID is kept without braces; they are added and the letters raised to match
    // the form Braced returns.
    std::string comment = std::string("{") + line.commentGuid + "}";
    for (char& ch : comment) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(comment, Braced(*line.clsid))
        << "include/mivo/mivo_clsids.h: the comment above " << line.name << " shows another value";
  }
}

}  // namespace
