/*
 * Plays the property frame's part for a page under test, and the user's part at its controls. The
 * site counts references without freeing itself and keeps the status flags in arrival order. The
 * helpers address controls by dialog handle and id, and send messages rather than post them, so
 * the page has handled a change by the time a helper returns.
 */
#include "page_site.h"

namespace mivo_test {

STDMETHODIMP RecordingPageSite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP RecordingPageSite::OnStatusChange(DWORD dwFlags) {
  statusChanges.push_back(dwFlags);
  return S_OK;
}

STDMETHODIMP RecordingPageSite::GetLocaleID(LCID* pLocaleID) {
  if (!pLocaleID) return E_POINTER;
  *pLocaleID = LOCALE_USER_DEFAULT;
  return S_OK;
}

// Clears the out pointer even though it fails, so a caller that overlooks the result finds null
// rather than garbage.
STDMETHODIMP RecordingPageSite::GetPageContainer(IUnknown** ppUnk) {
  if (ppUnk) *ppUnk = nullptr;
  return E_NOTIMPL;
}

PageParent::PageParent() {
  hwnd = CreateWindowExW(0, L"STATIC", L"page frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

PageParent::~PageParent() {
  if (hwnd) DestroyWindow(hwnd);
}

// Null when the page created no window; PageFixture::Open asserts on that.
HWND PageDialog(HWND parent) { return GetWindow(parent, GW_CHILD); }

std::wstring ControlText(HWND dialog, int id) {
  wchar_t text[512];
  int n = GetDlgItemTextW(dialog, id, text, 512);
  // An empty or failed read gives n = 0, and the uninitialised buffer is then not read.
  return std::wstring(text, n > 0 ? static_cast<size_t>(n) : 0);
}

void TypeText(HWND dialog, int id, const wchar_t* text) { SetDlgItemTextW(dialog, id, text); }

void Notify(HWND dialog, int id, WORD code) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void SelectComboEntry(HWND dialog, int id, int index) {
  // CB_SETCURSEL changes the selection silently, so the notification has to be sent separately.
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  Notify(dialog, id, CBN_SELCHANGE);
}

std::vector<std::wstring> ComboEntries(HWND dialog, int id) {
  std::vector<std::wstring> entries;
  LRESULT count = SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.emplace_back(text);
  }
  return entries;
}

int ComboSelection(HWND dialog, int id) {
  // CB_ERR (-1) when nothing is selected.
  return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

void Click(HWND dialog, int id) { SendDlgItemMessageW(dialog, id, BM_CLICK, 0, 0); }

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace mivo_test
