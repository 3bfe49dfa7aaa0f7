// What a property frame gives a page: a site that records every status change, a parent window,
// and helpers to reach the page's dialog and simulate a user on it.
#pragma once
#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "streams.h"

namespace mivo_test {

class RecordingPageSite : public IPropertyPageSite {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs)); }
  STDMETHODIMP OnStatusChange(DWORD dwFlags) override;
  STDMETHODIMP GetLocaleID(LCID* pLocaleID) override;
  STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override;
  STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

  volatile LONG refs = 1;  // lives on the test's stack; the count shows the page let go
  std::vector<DWORD> statusChanges;
};

// A hidden top-level window standing in for the frame.
struct PageParent {
  PageParent();
  ~PageParent();
  HWND hwnd = nullptr;
};

// The page's dialog: the first child of the parent window.
HWND PageDialog(HWND parent);
std::wstring ControlText(HWND dialog, int id);
// Sets a field's text as typing would, the edit control sending its own notifications.
void TypeText(HWND dialog, int id, const wchar_t* text);
// Sends the notification a control sends its dialog (EN_SETFOCUS, CBN_DROPDOWN, BN_CLICKED ...).
void Notify(HWND dialog, int id, WORD code);
// Selects an entry of a drop-down list and sends CBN_SELCHANGE, as a user's pick does.
void SelectComboEntry(HWND dialog, int id, int index);
std::vector<std::wstring> ComboEntries(HWND dialog, int id);
int ComboSelection(HWND dialog, int id);
// Clicks a check box the way the mouse does (BM_CLICK: toggled and BN_CLICKED sent).
void Click(HWND dialog, int id);
bool IsChecked(HWND dialog, int id);

}  // namespace mivo_test
