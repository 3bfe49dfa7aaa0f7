/*
 * Runs a COM property page as a modeless dialog that lives until the page is deactivated or
 * destroyed. DialogProc stores the page's pointer in the dialog at WM_INITDIALOG and passes
 * messages through it to the overridable OnReceiveMessage. The window handle tells whether the
 * page is active: Show, Move and Deactivate refuse to run without it. An edit marks the page dirty
 * and notifies the site; Apply needs both an object and a site before it hands the changes to the
 * derived page.
 */
#include "property_page.h"

#include <cwctype>

#include "class_factory.h"

CBasePropertyPage::CBasePropertyPage(const wchar_t* pName, IUnknown* pOuter, int dialogId, int titleId, UINT refreshMs)
    : CUnknown(pName, pOuter),
      m_hwnd(nullptr),
      m_Dlg(dialogId),
      m_TitleId(titleId),
      m_nRefreshMs(refreshMs),
      m_bDirty(false),
      m_bObjectSet(false),
      m_pPart(nullptr) {}

CBasePropertyPage::~CBasePropertyPage() {
  if (m_hwnd) DestroyWindow(m_hwnd);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Setting a second site without clearing the first, or clearing when there is none, gives
// E_UNEXPECTED.
STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite) {
  if (pPageSite) {
    if (m_pPageSite) return E_UNEXPECTED;
    m_pPageSite = ComPtr<IPropertyPageSite>(pPageSite);
  } else {
    if (!m_pPageSite) return E_UNEXPECTED;
    m_pPageSite.Reset();
  }
  return S_OK;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CBasePropertyPage* page;
  if (uMsg == WM_INITDIALOG) {
    page = reinterpret_cast<CBasePropertyPage*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    // The page works with its controls before CreateDialogParam has returned.
    if (page) page->m_hwnd = hwnd;
  } else {
    page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no stored pointer yet and get the
  // default handling.
  if (!page) return FALSE;
  return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

// Destroying the dialog destroys its timers too.
INT_PTR CBasePropertyPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM) {
  switch (uMsg) {
    case WM_INITDIALOG:
      if (m_nRefreshMs != 0) SetTimer(hwnd, kRefreshTimer, m_nRefreshMs, nullptr);
      if (m_pPart && m_pPart->Open(hwnd)) SetTimer(hwnd, kStatisticsTimer, kStatisticsMs, nullptr);
      break;
    // A tick of kRefreshTimer runs both OnRefresh and the part's Refresh, while a tick of
    // kStatisticsTimer runs the part's alone.
    case WM_TIMER:
      // The part's timer is ours alone; any other timer is the page's refresh.
      if (wParam != kStatisticsTimer && m_nRefreshMs != 0) OnRefresh(hwnd);
      if (m_pPart) m_pPart->Refresh(hwnd);
      break;
    case WM_CLOSE:
      if (m_nRefreshMs != 0) KillTimer(hwnd, kRefreshTimer);
      KillTimer(hwnd, kStatisticsTimer);
      break;
    default:
      break;
  }
  return FALSE;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL) {
  if (!prect) return E_POINTER;
  if (m_hwnd) return E_UNEXPECTED;
  // WM_INITDIALOG runs inside this call, so the timers already exist when OnActivate runs.
  HWND hwnd =
      CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_Dlg), hwndParent, DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) {
    m_hwnd = nullptr;
    return E_OUTOFMEMORY;
  }
  m_hwnd = hwnd;
  OnActivate();
  Move(prect);
  return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
  if (!m_hwnd) return E_UNEXPECTED;
  OnDeactivate();
  // The frame must not treat the dead dialog as a control parent while it tears down.
  LONG_PTR exStyle = GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE);
  SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG_PTR>(WS_EX_CONTROLPARENT));
  HWND hwnd = m_hwnd;
  // Cleared before the destruction, so calls arriving while the window goes down see an inactive
  // page; DialogProc still finds the page through the pointer stored in the window.
  m_hwnd = nullptr;
  DestroyWindow(hwnd);
  return S_OK;
}

namespace {

INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

SIZE CBasePropertyPage::DialogSize() const {
  SIZE size = {0, 0};
  // A hidden instance with a do-nothing procedure: the page's own handling never runs for it.
  HWND probe = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(m_Dlg), GetDesktopWindow(), MeasureProc, 0);
  if (probe) {
    RECT rc;
    // The window rectangle includes any border and caption the template gives: left 100 and right
    // 420 make a width of 320.
    GetWindowRect(probe, &rc);
    size.cx = rc.right - rc.left;
    size.cy = rc.bottom - rc.top;
    DestroyWindow(probe);
  }
  return size;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo) {
  if (!pPageInfo) return E_POINTER;
  wchar_t title[256];
  // At most 255 characters and a terminator fit; a missing string gives length 0 and thus an empty
  // title.
  int length = LoadStringW(g_hInst, static_cast<UINT>(m_TitleId), title, 256);
  if (length < 0) length = 0;
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
  if (!copy) return E_OUTOFMEMORY;
  memcpy(copy, title, static_cast<size_t>(length) * sizeof(wchar_t));
  copy[length] = L'\0';
  pPageInfo->cb = sizeof(PROPPAGEINFO);
  pPageInfo->pszTitle = copy;
  pPageInfo->size = DialogSize();
  pPageInfo->pszDocString = nullptr;
  pPageInfo->pszHelpFile = nullptr;
  pPageInfo->dwHelpContext = 0;
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk) {
  if (cObjects == 1) {
    if (!ppUnk || !*ppUnk) return E_POINTER;
    HRESULT hr = OnConnect(*ppUnk);
    // A failed OnConnect counts as no object, so the part is disconnected and Apply refuses until
    // a later SetObjects succeeds.
    m_bObjectSet = SUCCEEDED(hr);
    if (m_pPart) {
      if (m_bObjectSet) {
        m_pPart->Connect(*ppUnk);
      } else {
        m_pPart->Disconnect();
      }
    }
    return hr;
  }
  if (cObjects == 0) {
    m_bObjectSet = false;
    if (m_pPart) m_pPart->Disconnect();
    return OnDisconnect();
  }
  // One page serves one object; a selection of two or more is refused and the current object stays
  // connected.
  return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
  if (!m_hwnd) return E_UNEXPECTED;
  if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE) return E_INVALIDARG;
  ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
  InvalidateRect(m_hwnd, nullptr, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect) {
  if (!prect) return E_POINTER;
  if (!m_hwnd) return E_UNEXPECTED;
  MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
  return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty() { return m_bDirty ? S_OK : S_FALSE; }

STDMETHODIMP CBasePropertyPage::Apply() {
  if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
  if (!m_bDirty) return S_OK;
  HRESULT hr = OnApplyChanges();
  // A failed apply leaves the page dirty, so the same changes can be applied again.
  if (SUCCEEDED(hr)) m_bDirty = false;
  return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

void CBasePropertyPage::MarkDirtyAndNotify() {
  m_bDirty = true;
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
