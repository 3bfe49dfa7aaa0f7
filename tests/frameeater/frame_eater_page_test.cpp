// The frame eater page driven the way a property frame drives it, on a real filter.
#include <gtest/gtest.h>

#include <mivo/ivideoframeeater.h>

#include "page_fixture.h"

using namespace mivo_test;

namespace {

// Dialog control ids, which have to match those in the page's dialog template.
constexpr int kRateList = 1013;
constexpr int kCompensate = 1014;

// The rate on the filter before the page opens, the list entry then selected, and the rate Apply
// writes back. A rate that is not in the list, such as 12.5 or 100, selects 30.00, so applying the
// page replaces it with 30.
struct RateCase {
  double rate;
  const wchar_t* selected;
  double applied;
};

const RateCase kRateCases[] = {
    {29.97, L"29.97", 29.97}, {8.0, L" 8.00", 8.0},    {12.5, L"30.00", 30.0},
    {1.0, L" 1.00", 1.0},     {100.0, L"30.00", 30.0}, {15.0, L"15.00", 15.0},
};

}  // namespace

TEST(FrameEaterPage, RateListSelectionAndWhatApplyWrites) {
  for (const RateCase& c : kRateCases) {
    SCOPED_TRACE(c.rate);
    PageFixture f(CLSID_MivoVideoFrameEater, CLSID_MivoVideoFrameEaterProperties);
    auto* control = f.Control<IVideoFrameEater>(IID_IVideoFrameEater);
    ASSERT_NE(control, nullptr);
    control->SetFrameRate(c.rate);
    f.Open();
    const std::vector<std::wstring> expected = {L"30.00", L"29.97", L"25.00", L"24.00", L"20.00", L"18.00", L"15.00",
                                                L"12.00", L"10.00", L" 8.00", L" 5.00", L" 3.00", L" 2.00", L" 1.00"};
    EXPECT_EQ(ComboEntries(f.dialog, kRateList), expected);
    int selected = ComboSelection(f.dialog, kRateList);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(expected[static_cast<size_t>(selected)], c.selected);
    // Overwrites the filter's rate behind the page's back, so the value read below can only have
    // come from Apply.
    control->SetFrameRate(-1.0);
    // Apply writes although nobody touched a control, since opening leaves the page dirty. It
    // clears that state, so the second Apply returns S_FALSE.
    EXPECT_EQ(f.page->Apply(), S_OK);
    double rate = 0;
    control->GetFrameRate(&rate);
    EXPECT_EQ(rate, c.applied);
    EXPECT_EQ(f.page->Apply(), S_FALSE);
  }
  // Each fixture is gone by now, so a page or filter still holding the module would show here.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(FrameEaterPage, CompensateCheckBoxAndDirtyMarking) {
  PageFixture f(CLSID_MivoVideoFrameEater, CLSID_MivoVideoFrameEaterProperties);
  auto* control = f.Control<IVideoFrameEater>(IID_IVideoFrameEater);
  // Any nonzero value checks the box, and applying turns the 5 into TRUE, because the page keeps
  // only checked or not.
  control->SetCompensate(5);
  f.Open();
  EXPECT_TRUE(IsChecked(f.dialog, kCompensate));
  // Opening already reports one change, which the counts below include: click 2, selection 3,
  // drop-down 4.
  EXPECT_EQ(f.site.statusChanges, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
  EXPECT_EQ(f.page->Apply(), S_OK);
  BOOL on = 0;
  control->GetCompensate(&on);
  EXPECT_EQ(on, TRUE);

  // Not dirty: Apply changes nothing on the filter.
  control->SetCompensate(FALSE);
  // 7 is not in the list, so an Apply that wrote anyway could not leave it in place.
  control->SetFrameRate(7.0);
  EXPECT_EQ(f.page->Apply(), S_FALSE);
  double rate = 0;
  control->GetFrameRate(&rate);
  EXPECT_EQ(rate, 7.0);

  Click(f.dialog, kCompensate);  // unchecks it and marks the page dirty
  EXPECT_EQ(f.page->IsPageDirty(), S_OK);
  EXPECT_EQ(f.site.statusChanges.size(), 2u);
  // Entry 2 is 25.00, counting from zero, hence the 25.0 expected after Apply.
  SelectComboEntry(f.dialog, kRateList, 2);
  EXPECT_EQ(f.site.statusChanges.size(), 3u);
  Notify(f.dialog, kRateList, CBN_DROPDOWN);  // opening the list counts too
  EXPECT_EQ(f.site.statusChanges.size(), 4u);
  EXPECT_EQ(f.page->Apply(), S_OK);
  control->GetFrameRate(&rate);
  EXPECT_EQ(rate, 25.0);
  control->GetCompensate(&on);
  EXPECT_EQ(on, FALSE);
}

TEST(FrameEaterPage, RefusesObjectsWithoutTheInterface) {
  // This filter does not offer the frame eater's interface, so SetObjects has to refuse it. The
  // page still answers GetPageInfo, whose title string belongs to the caller.
  PageFixture f(CLSID_MivoTimeOffset, CLSID_MivoVideoFrameEaterProperties);
  EXPECT_EQ(f.page->SetObjects(1, &f.filter), E_NOINTERFACE);
  PROPPAGEINFO info = {};
  ASSERT_EQ(f.page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"FrameEater");
  CoTaskMemFree(info.pszTitle);
}
