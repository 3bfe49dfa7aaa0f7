// The time offset page driven the way a property frame drives it, on a real filter.
#include <gtest/gtest.h>

#include <mivo/itimeoffsetfilter.h>

#include "page_fixture.h"

using namespace mivo_test;

namespace {

constexpr int kField = 1025;

// The time offset filter and its page (page_fixture.h); Open() runs SetPageSite, SetObjects and
// Activate.
struct OffsetPage : PageFixture {
  OffsetPage()
      : PageFixture(CLSID_MivoTimeOffset, CLSID_MivoTimeOffsetProperties),
        control(Control<ITimeOffsetFilter>(IID_ITimeOffsetFilter)) {}
  REFERENCE_TIME Offset() {
    REFERENCE_TIME offset = 0;
    control->GetTimeOffset(&offset);
    return offset;
  }
  ITimeOffsetFilter* control;
};

struct FieldCase {
  const char* name;
  REFERENCE_TIME offset;   // on the filter before opening
  const wchar_t* shown;    // the field after opening
  const wchar_t* typed;    // typed before Apply, or null
  REFERENCE_TIME applied;  // the offset after Apply
};

const FieldCase kFieldCases[] = {
    {"zero round-trips", 0, L"0", nullptr, 0},
    {"typed milliseconds", 0, L"0", L"-250", -2500000},
    {"whole milliseconds, truncated toward zero", -15000, L"-1", nullptr, -10000},
    {"the millisecond count wraps at 32 bits", 25000000000000LL, L"-1794967296", nullptr, -17949672960000LL},
    {"empty text applies zero", 5000000, L"500", L"", 0},
    {"text that does not translate applies zero", 5000000, L"500", L"12abc", 0},
    {"a minus sign alone applies zero", 0, L"0", L"-", 0},
    {"beyond 32 bits applies zero", 0, L"0", L"4294967296", 0},
};

}  // namespace

TEST(TimeOffsetPage, FieldsAfterOpeningAndWhatApplyWrites) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    OffsetPage f;
    f.control->SetTimeOffset(c.offset);
    f.Open();
    EXPECT_EQ(ControlText(f.dialog, kField), c.shown);
    if (c.typed) TypeText(f.dialog, kField, c.typed);
    EXPECT_EQ(f.page->IsPageDirty(), S_OK);
    EXPECT_EQ(f.page->Apply(), S_OK);
    EXPECT_EQ(f.Offset(), c.applied);
    EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(f.page->Apply(), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(TimeOffsetPage, ActivationAndAnyNotificationOfTheFieldMarkDirty) {
  OffsetPage f;
  f.Open();
  // Opening tells the site (filling the field is itself a notification of the field).
  ASSERT_FALSE(f.site.statusChanges.empty());
  for (DWORD change : f.site.statusChanges) EXPECT_EQ(change, static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
  EXPECT_EQ(f.page->Apply(), S_OK);
  EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
  const size_t before = f.site.statusChanges.size();
  Notify(f.dialog, kField, EN_SETFOCUS);  // focusing the field without typing
  EXPECT_EQ(f.page->IsPageDirty(), S_OK);
  ASSERT_EQ(f.site.statusChanges.size(), before + 1);
  EXPECT_EQ(f.site.statusChanges.back(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
  f.control->SetTimeOffset(777);
  EXPECT_EQ(f.page->Apply(), S_OK);  // the field's 0 goes back
  EXPECT_EQ(f.Offset(), 0);
  // The label is no source of edits.
  Notify(f.dialog, 1006, STN_CLICKED);
  EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
}

TEST(TimeOffsetPage, ObjectsWithoutTheInterfaceAndApplyWithoutAFilter) {
  ComInit com;
  IPropertyPage* page = nullptr;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoTimeOffsetProperties, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  RecordingPageSite site;
  ASSERT_EQ(page->SetPageSite(&site), S_OK);
  EXPECT_EQ(page->SetPageSite(&site), E_UNEXPECTED);
  // The page object itself has no ITimeOffsetFilter.
  IUnknown* notAFilter = page;
  EXPECT_EQ(page->SetObjects(1, &notAFilter), E_NOINTERFACE);
  EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
  EXPECT_EQ(page->Help(nullptr), E_NOTIMPL);
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);

  PageParent parent;
  RECT rc = {0, 0, 300, 200};
  ASSERT_EQ(page->Activate(parent.hwnd, &rc, FALSE), S_OK);
  EXPECT_EQ(page->Activate(parent.hwnd, &rc, FALSE), E_UNEXPECTED);
  HWND dialog = PageDialog(parent.hwnd);
  EXPECT_EQ(ControlText(dialog, kField), L"");
  TypeText(dialog, kField, L"40");
  EXPECT_EQ(page->Apply(), S_OK);  // nothing to write to
  EXPECT_EQ(page->Deactivate(), S_OK);
  EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
  EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
  EXPECT_EQ(page->Release(), 0u);
  EXPECT_EQ(site.refs, 1);
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(TimeOffsetPage, PageInfoGivesTheTitleAndTheDialogSizeInPixels) {
  OffsetPage f;
  PROPPAGEINFO info = {};
  ASSERT_EQ(f.page->GetPageInfo(&info), S_OK);
  EXPECT_STREQ(info.pszTitle, L"TimeOffset");
  CoTaskMemFree(info.pszTitle);
  f.Open();
  RECT units = {0, 0, 187, 131};
  MapDialogRect(f.dialog, &units);
  EXPECT_EQ(info.size.cx, units.right);
  EXPECT_EQ(info.size.cy, units.bottom);
  EXPECT_EQ(f.page->GetPageInfo(nullptr), E_POINTER);
}
