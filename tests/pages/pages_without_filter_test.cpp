// Every page opened without a filter: it shows, Apply writes nothing anywhere and says S_OK, and
// the page goes away with every reference it took.
#include <gtest/gtest.h>

#include <vector>

#include <filter_profiles.h>

#include "media_types.h"
#include "mivo_module.h"
#include "page_site.h"

using namespace mivo_test;

TEST(Pages, ApplyWithoutAFilterWritesNothingAndSucceeds) {
  ComInit com;
  // Every filter's pages, from their records, in the class table's order.
  std::vector<const CLSID*> pages;
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    for (int i = 0; i < record->pageCount; ++i) pages.push_back(record->pages[i].clsid);
  }
  for (const CLSID* clsid : pages) {
    SCOPED_TRACE(testing::Message() << clsid->Data1);
    IPropertyPage* page = nullptr;
    ASSERT_EQ(CreateBesideExe(*clsid, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
    RecordingPageSite site;
    PageParent parent;
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    RECT rc = {0, 0, 400, 300};
    ASSERT_EQ(page->Activate(parent.hwnd, &rc, FALSE), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    for (UINT_PTR timer : {CBasePropertyPage::kRefreshTimer, CBasePropertyPage::kStatisticsTimer}) {
      SendMessageW(PageDialog(parent.hwnd), WM_TIMER, timer, 0);  // a refresh with nothing to read
    }
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->Apply(), S_FALSE);
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(page->Release(), 0u);
    EXPECT_EQ(site.refs, 1);
  }
  EXPECT_EQ(CanUnloadNowBesideExe(), S_OK);
}
