// IPropertyPage over a dialog template from the module's resources: the page site, the dialog
// window, the dirty flag, and the steps a page overrides.
#pragma once
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>

#include "com_ptr.h"
#include "platform.h"
#include "page_part.h"
#include "unknown.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
 public:
  // dialogId and titleId name the page's dialog template and tab title in the module's resources.
  // A page whose fields show live state gives refreshMs: OnRefresh then runs that often while the
  // dialog exists, on the dialog's timer kRefreshTimer. A page part (AttachPart) follows the
  // page's object and refreshes on kStatisticsTimer, and on every refresh.
  CBasePropertyPage(const wchar_t* pName, IUnknown* pOuter, int dialogId, int titleId, UINT refreshMs = 0);
  ~CBasePropertyPage() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IPropertyPage
  STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
  STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
  STDMETHODIMP Deactivate() override;
  STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
  STDMETHODIMP SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
  STDMETHODIMP Show(UINT nCmdShow) override;
  STDMETHODIMP Move(LPCRECT prect) override;
  STDMETHODIMP IsPageDirty() override;
  // E_UNEXPECTED without an object or a page site; S_OK when not dirty; otherwise OnApplyChanges,
  // and the dirty flag cleared when it succeeds.
  STDMETHODIMP Apply() override;
  STDMETHODIMP Help(LPCOLESTR pszHelpDir) override;
  STDMETHODIMP TranslateAccelerator(MSG* pMsg) override;

  // Steps a page overrides.
  virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
  virtual HRESULT OnDisconnect() { return S_OK; }
  virtual HRESULT OnActivate() { return S_OK; }
  virtual HRESULT OnDeactivate() { return S_OK; }
  virtual HRESULT OnApplyChanges() { return S_OK; }
  virtual void OnRefresh(HWND) {}
  // The base's handling, which a page's own handling passes every message on to: the timers.
  virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  static constexpr UINT_PTR kRefreshTimer = 10001;
  static constexpr UINT_PTR kStatisticsTimer = 10002;
  static constexpr UINT kStatisticsMs = 250;

  // The dialog's size in pixels, as the frame must lay it out.
  SIZE DialogSize() const;

 protected:
  // Sets the dirty flag and tells the site, so the frame enables Apply.
  void MarkDirtyAndNotify();
  // Set once, by a derived constructor; the part lives as long as the page.
  void AttachPart(CPagePart* pPart) { m_pPart = pPart; }

  HWND m_hwnd;  // the dialog while active, else null
  const int m_Dlg;
  const int m_TitleId;
  const UINT m_nRefreshMs;  // 0: no refresh
  ComPtr<IPropertyPageSite> m_pPageSite;
  bool m_bDirty;
  bool m_bObjectSet;  // SetObjects connected an object
  CPagePart* m_pPart;  // may be null

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};
