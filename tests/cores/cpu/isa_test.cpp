#include "isa.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace mivo_test {
namespace {

using mivo::Isa;
using mivo::IsaFamily;

constexpr const char* kVariable = "MIVO_TEST_FAMILY_ISA";

void SetVariable(const char* value) {
#if defined(_WIN32)
  // "NAME=" removes the variable.
  _putenv((std::string(kVariable) + "=" + (value ? value : "")).c_str());
#else
  if (value)
    setenv(kVariable, value, 1);
  else
    unsetenv(kVariable);
#endif
}

// The family's levels here: reference, sse2, ssse3 (none of avx2, avx512).
IsaFamily Family() { return IsaFamily(kVariable, {Isa::Reference, Isa::Sse2, Isa::Ssse3}); }

Isa Lower(Isa a, Isa b) { return static_cast<int>(a) < static_cast<int>(b) ? a : b; }

TEST(IsaFamily, BestIsTheHighestOfItsLevelsTheCpuRuns) {
  IsaFamily family = Family();
  Isa expected = Isa::Reference;
  for (Isa isa : {Isa::Sse2, Isa::Ssse3})
    if (mivo::CpuHas(isa)) expected = isa;
  EXPECT_EQ(family.Best(), expected);
  EXPECT_TRUE(family.Runs(Isa::Reference));
  EXPECT_FALSE(family.Runs(Isa::Avx2));  // not one of the family's levels, whatever the CPU
  EXPECT_FALSE(family.Runs(Isa::Avx512));
  EXPECT_TRUE(mivo::CpuHas(Isa::Reference));
}

// The variable lowers the choice to a level the family has, never raises it; any other value,
// the names of levels the family lacks included, leaves the best.
TEST(IsaFamily, VariableLowersOnlyToTheFamilysLevels) {
  const Isa best = Family().Best();
  struct Case {
    const char* value;
    Isa chosen;
  };
  const Case cases[] = {
      {nullptr, best},
      {"reference", Isa::Reference},
      {"sse2", Lower(Isa::Sse2, best)},
      {"ssse3", Lower(Isa::Ssse3, best)},
      {"avx2", best},
      {"avx512", best},
      {"SSE2", best},
      {"", best},
      {"bogus", best},
  };
  for (const Case& c : cases) {
    SetVariable(c.value);
    IsaFamily family = Family();
    const std::string where = c.value ? c.value : "(unset)";
    EXPECT_EQ(family.Chosen(), c.chosen) << where;
    EXPECT_EQ(family.Active(), c.chosen) << where;
    SetVariable("reference");  // chosen once: a later change is not seen
    EXPECT_EQ(family.Chosen(), c.chosen) << where;
  }
  SetVariable(nullptr);
}

TEST(IsaFamily, ForceTakesOnlyLevelsItRuns) {
  SetVariable(nullptr);
  IsaFamily family = Family();
  EXPECT_TRUE(family.Force(Isa::Reference));
  EXPECT_EQ(family.Active(), Isa::Reference);
  EXPECT_EQ(family.Chosen(), family.Best());  // the hook leaves the process's choice
  EXPECT_FALSE(family.Force(Isa::Avx2));
  EXPECT_EQ(family.Active(), Isa::Reference);
  EXPECT_EQ(family.Force(Isa::Sse2), mivo::CpuHas(Isa::Sse2));
}

TEST(IsaFamily, NamesAreTheVariablesValues) {
  EXPECT_STREQ(mivo::IsaName(Isa::Reference), "reference");
  EXPECT_STREQ(mivo::IsaName(Isa::Sse2), "sse2");
  EXPECT_STREQ(mivo::IsaName(Isa::Ssse3), "ssse3");
  EXPECT_STREQ(mivo::IsaName(Isa::Avx2), "avx2");
  EXPECT_STREQ(mivo::IsaName(Isa::Avx512), "avx512");
}

}  // namespace
}  // namespace mivo_test
