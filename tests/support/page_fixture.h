// A filter and one of its pages, driven through the sequence a property frame uses:
// SetPageSite, SetObjects, Activate on a parent window ... Deactivate, SetObjects(0), release.
// The destructor checks that the page and the filter let go of every reference.
#pragma once
#include <gtest/gtest.h>

#include "media_types.h"
#include "mivo_module.h"
#include "page_site.h"

namespace mivo_test {

struct PageFixture {
  ComInit com;
  RecordingPageSite site;
  PageParent parent;
  IUnknown* filter = nullptr;
  IPropertyPage* page = nullptr;
  HWND dialog = nullptr;

  PageFixture(REFCLSID filterClsid, REFCLSID pageClsid) {
    EXPECT_EQ(CreateBesideExe(filterClsid, IID_IUnknown, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(CreateBesideExe(pageClsid, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
  }
  template <class Interface>
  Interface* Control(REFIID iid) {
    Interface* p = nullptr;
    filter->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (p) p->Release();  // the fixture's own reference keeps the filter alive
    return p;
  }
  void Open() {
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    ASSERT_EQ(page->SetObjects(1, &filter), S_OK);
    RECT rc = {0, 0, 400, 300};
    ASSERT_EQ(page->Activate(parent.hwnd, &rc, FALSE), S_OK);
    dialog = PageDialog(parent.hwnd);
    ASSERT_NE(dialog, nullptr);
  }
  ~PageFixture() {
    if (dialog) {
      EXPECT_EQ(page->Deactivate(), S_OK);
    }
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    page->SetPageSite(nullptr);
    EXPECT_EQ(page->Release(), 0u);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(site.refs, 1);
  }
};

}  // namespace mivo_test
