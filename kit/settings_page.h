// This library's property pages: settings written through the filter's control interface, the
// statistics group, the control interface held, dialog integers read alike everywhere.
#pragma once
#include <cstdint>

#include "property_page.h"
#include "statistics_view.h"

// The pattern of this library's pages: Apply, overridden as a whole, writes every field through the
// filter's setters (their results ignored) and needs neither an object nor a page site, so a page
// with no filter connected writes nothing and still succeeds; OnApplyChanges is not called.
// Every such page shows the filter's statistics group, when its dialog has one (statistics_resource.h).
class CSettingsPropertyPage : public CBasePropertyPage {
 public:
  CSettingsPropertyPage(const wchar_t* pName, IUnknown* pOuter, int dialogId, int titleId, UINT refreshMs = 0)
      : CBasePropertyPage(pName, pOuter, dialogId, titleId, refreshMs) {
    AttachPart(&m_statistics);
  }
  // The part goes before the base's destructor closes the dialog.
  ~CSettingsPropertyPage() override { AttachPart(nullptr); }

  // S_FALSE when not dirty; otherwise WriteSettings, the dirty flag cleared, and S_OK.
  STDMETHODIMP Apply() override;

  // Activation marks the page dirty and tells the site, so the frame's Apply is available at once.
  HRESULT OnActivate() override;

 protected:
  virtual void WriteSettings() = 0;

  CStatisticsView m_statistics;
};

// A page's one owned reference to its filter's control interface, taken when the page connects:
// E_NOINTERFACE, and nothing held, when the object has none.
template <class Interface>
HRESULT QueryControl(IUnknown* object, REFIID iid, ComPtr<Interface>* held) {
  if (FAILED(object->QueryInterface(iid, held->ReleaseAndGetVoidAddress())) || !*held) {
    held->Reset();
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Reads a dialog field's text as a decimal integer the way the pages need on every platform:
// optional leading spaces, a minus sign only when bSigned, digits to the end, within 32 bits.
// Anything else does not translate and gives 0.
int64_t ReadDialogInteger(HWND hwnd, int id, bool bSigned, bool* pTranslated = nullptr);
