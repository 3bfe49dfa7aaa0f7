/*
 * Shows the filter's target rate and compensate switch in a dialog and writes them back. OnConnect
 * obtains the control interface, WM_INITDIALOG fills the controls from it, and user changes mark
 * the page dirty. WriteSettings later reads the controls and calls the setters. The interface
 * pointer is shared by these steps and is tested before use, since it is empty outside a
 * connection.
 */
#include "frame_eater_page.h"

#include <cstdio>
#include <cwchar>

#include "frame_eater_resource.h"

namespace {

// The list as "%5.2f" formats each rate, top to bottom.
const wchar_t* const kRates[] = {L"30.00", L"29.97", L"25.00", L"24.00", L"20.00", L"18.00", L"15.00",
                                 L"12.00", L"10.00", L" 8.00", L" 5.00", L" 3.00", L" 2.00", L" 1.00"};
// Follows the array, so a rate added there needs no change here.
constexpr int kRateCount = sizeof(kRates) / sizeof(kRates[0]);

}  // namespace

CVideoFrameEaterProperties::CVideoFrameEaterProperties(IUnknown* pOuter, HRESULT*)
    : CSettingsPropertyPage(nullptr, pOuter, IDD_FRAMEEATER_PAGE, IDS_FRAMEEATER_TITLE) {}

HRESULT CVideoFrameEaterProperties::OnConnect(IUnknown* pUnknown) {
  return QueryControl(pUnknown, IID_IVideoFrameEater, &m_pVideoFrameEater);
}

HRESULT CVideoFrameEaterProperties::OnDisconnect() {
  m_pVideoFrameEater.Reset();
  return S_OK;
}

// The rate is read first and stays 0 if there is no connection. Clearing the list lets the
// function run again without doubling its entries.
void CVideoFrameEaterProperties::FillRateList(HWND hwnd) {
  double rate = 0.0;
  if (m_pVideoFrameEater) m_pVideoFrameEater->GetFrameRate(&rate);
  SendDlgItemMessageW(hwnd, IDC_FRAMERATE, CB_RESETCONTENT, 0, 0);
  // Inserted at the top from the last to the first, so the list keeps its own order.
  for (int i = kRateCount - 1; i >= 0; --i) {
    // CB_INSERTSTRING puts the text at the given index even in a sorted combo box, unlike
    // CB_ADDSTRING.
    SendDlgItemMessageW(hwnd, IDC_FRAMERATE, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(kRates[i]));
  }
  // The first entry is the fallback for a rate that is not in the list.
  SendDlgItemMessageW(hwnd, IDC_FRAMERATE, CB_SETCURSEL, 0, 0);
  wchar_t shown[64];
  // Comparing text avoids testing doubles for equality. A rate of 8 becomes " 8.00" and matches,
  // whereas 23.976 becomes "23.98", matches nothing and leaves 30.00 selected.
  swprintf(shown, 64, L"%5.2f", rate);
  for (int i = 0; i < kRateCount; ++i) {
    if (wcscmp(shown, kRates[i]) == 0) {
      SendDlgItemMessageW(hwnd, IDC_FRAMERATE, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      break;
    }
  }
}

INT_PTR CVideoFrameEaterProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      FillRateList(hwnd);
      BOOL compensate = FALSE;
      if (m_pVideoFrameEater) m_pVideoFrameEater->GetCompensate(&compensate);
      CheckDlgButton(hwnd, IDC_FRAMEEATER_COMPENSATE, compensate ? BST_CHECKED : BST_UNCHECKED);
      m_bDirty = true;
      break;
    }
    case WM_COMMAND:
      // The low word of wParam is the control's identifier; other controls do not mark the page as
      // changed.
      if (LOWORD(wParam) == IDC_FRAMERATE || LOWORD(wParam) == IDC_FRAMEEATER_COMPENSATE) MarkDirtyAndNotify();
      break;
    default:
      break;
  }
  return CSettingsPropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CVideoFrameEaterProperties::WriteSettings() {
  if (m_pVideoFrameEater && m_hwnd) {
    wchar_t text[64] = {};
    // CB_GETCURSEL gives -1 when nothing is selected. The range check then skips the read, text
    // stays empty and wcstod returns 0.
    LRESULT selected = SendDlgItemMessageW(m_hwnd, IDC_FRAMERATE, CB_GETCURSEL, 0, 0);
    if (selected >= 0 && selected < kRateCount) {
      SendDlgItemMessageW(m_hwnd, IDC_FRAMERATE, CB_GETLBTEXT, static_cast<WPARAM>(selected),
                          reinterpret_cast<LPARAM>(text));
    }
    // Leading spaces are skipped and reading stops where the number ends: " 8.00" is 8.
    m_pVideoFrameEater->SetFrameRate(wcstod(text, nullptr));
    m_pVideoFrameEater->SetCompensate(IsDlgButtonChecked(m_hwnd, IDC_FRAMEEATER_COMPENSATE) == BST_CHECKED ? TRUE
                                                                                                           : FALSE);
  }
}
