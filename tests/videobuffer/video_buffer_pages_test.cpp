// The video buffer filter's two pages, driven the way a property frame drives them.
#include <gtest/gtest.h>

#include <mivo/ibufferfilter.h>

#include "page_fixture.h"

using namespace mivo_test;

namespace {

// Each test drives a page through IPropertyPage and its dialog controls, found by these IDs, and
// mostly judges it by what the filter then reports through IBufferFilter. Values set on the filter
// before the page opens must show in its controls, and edited values must be in the filter after
// Apply. A further Apply with nothing pending answers S_FALSE.
constexpr int kBuffers = 1020, kStateBuffers = 1021, kStateFree = 1022, kCopy = 1023, kSkip = 1024;

struct PageCase {
  const CLSID* page;
  const wchar_t* title;
  int dialogHeight;  // dialog units
};

const PageCase kPages[] = {
    {&CLSID_MivoVideoBufferFilterProperties, L"Buffers", 240},
    {&CLSID_MivoVideoBufferFilterProperties1, L"VideoBuffers", 193},
};

}  // namespace

TEST(VideoBufferPages, ShowApplyAndRefreshThroughIBufferFilter) {
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.title);
    PageFixture f(CLSID_MivoVideoBufferFilter, *c.page);
    auto* buffer = f.Control<IBufferFilter>(IID_IBufferFilter);
    ASSERT_NE(buffer, nullptr);
    // Set before the page opens, so the controls can only match by reading the filter.
    buffer->SetBufferCount(5);
    buffer->SetCopyBuffer(0);
    PROPPAGEINFO info = {};
    ASSERT_EQ(f.page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, c.title);
    // The title was allocated for the caller, who frees it.
    CoTaskMemFree(info.pszTitle);
    f.Open();
    RECT units = {0, 0, 187, c.dialogHeight};
    // Converts the rectangle in place from dialog units to pixels using the dialog's own font,
    // which is why the size check waits until the page is open.
    MapDialogRect(f.dialog, &units);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);

    EXPECT_EQ(ControlText(f.dialog, kBuffers), L"5");
    EXPECT_FALSE(IsChecked(f.dialog, kCopy));
    // Sending the timer message runs the refresh before the call returns, so the state fields can
    // be checked without waiting.
    SendMessageW(f.dialog, WM_TIMER, 10001, 0);
    EXPECT_EQ(ControlText(f.dialog, kStateBuffers), L"5");
    EXPECT_EQ(ControlText(f.dialog, kStateFree), L"0");

    TypeText(f.dialog, kBuffers, L"3");
    Click(f.dialog, kCopy);
    EXPECT_EQ(f.page->Apply(), S_OK);
    LONG value = 0;
    buffer->GetBufferCount(&value);
    EXPECT_EQ(value, 3);
    buffer->GetCopyBuffer(&value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(f.page->Apply(), S_FALSE);
  }
  // Every fixture is gone by now, so a reference leaked by either page would keep the module
  // loaded.
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}

TEST(VideoBufferPages, TheFirstPageLeavesItsSkipFieldAlone) {
  PageFixture f(CLSID_MivoVideoBufferFilter, CLSID_MivoVideoBufferFilterProperties);
  f.Open();
  EXPECT_EQ(ControlText(f.dialog, kSkip), L"");
  // This Apply answers S_OK although nothing was edited. It has to precede the typing, so that the
  // S_FALSE results below speak for the skip field alone.
  EXPECT_EQ(f.page->Apply(), S_OK);
  TypeText(f.dialog, kSkip, L"7");
  EXPECT_EQ(f.page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(f.page->Apply(), S_FALSE);
}

TEST(VideoBufferPages, BothPagesOnOneFilterShowTheSameAndTheLastApplyWins) {
  PageFixture first(CLSID_MivoVideoBufferFilter, CLSID_MivoVideoBufferFilterProperties);
  IPropertyPage* second = nullptr;
  ASSERT_EQ(
      CreateBesideExe(CLSID_MivoVideoBufferFilterProperties1, IID_IPropertyPage, reinterpret_cast<void**>(&second)),
      S_OK);
  RecordingPageSite site;
  PageParent parent;
  first.Open();
  ASSERT_EQ(second->SetPageSite(&site), S_OK);
  ASSERT_EQ(second->SetObjects(1, &first.filter), S_OK);
  RECT rc = {0, 0, 400, 300};
  ASSERT_EQ(second->Activate(parent.hwnd, &rc, FALSE), S_OK);
  HWND dialog2 = PageDialog(parent.hwnd);
  EXPECT_EQ(ControlText(first.dialog, kBuffers), ControlText(dialog2, kBuffers));
  TypeText(first.dialog, kBuffers, L"4");
  TypeText(dialog2, kBuffers, L"6");
  // Both pages hold an unapplied edit of the same count: 4 is written first, then 6 replaces it.
  EXPECT_EQ(first.page->Apply(), S_OK);
  EXPECT_EQ(second->Apply(), S_OK);
  LONG count = 0;
  first.Control<IBufferFilter>(IID_IBufferFilter)->GetBufferCount(&count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(second->Deactivate(), S_OK);
  EXPECT_EQ(second->SetObjects(0, nullptr), S_OK);
  // The site is a local object, so the page must let go of it before the test returns; the final
  // Release then shows that no other reference to the page is left.
  second->SetPageSite(nullptr);
  EXPECT_EQ(second->Release(), 0u);
}

TEST(VideoBufferPages, RefuseObjectsWithoutIBufferFilter) {
  for (const PageCase& c : kPages) {
    PageFixture f(CLSID_MivoTimeOffset, *c.page);
    EXPECT_EQ(f.page->SetObjects(1, &f.filter), E_NOINTERFACE);
  }
}
