/*
 * Carries settings between the dialog's controls and the object given to OnConnect. WM_INITDIALOG
 * reads the object and fills the controls, later commands from the setting controls only mark the
 * page dirty, and WriteSettings reads the controls and passes their values to the object.
 * OnRefresh runs apart from that path and rewrites just the two input format texts. The interface
 * pointers live from OnConnect to OnDisconnect, so each use outside those two tests for null.
 */
#include "audio_resample_page.h"

#include <cstdio>
#include <cwchar>

#include "audio_resample_resource.h"

namespace {

// WM_INITDIALOG passes the lengths of these lists as the literals 2 and 5, which have to change
// together with the entries.
const wchar_t* const kChannelList[] = {L"1", L"2"};
const wchar_t* const kRateList[] = {L"16000", L"22050", L"32000", L"44100", L"48000"};

// Entries go in at position 0 from the last to the first, so a sorted-style list keeps this
// order; the configured value is selected when it is in the list, else the first entry.
void FillList(HWND hwnd, int id, const wchar_t* const* entries, int count, int configured) {
  SendDlgItemMessageW(hwnd, id, CB_RESETCONTENT, 0, 0);
  for (int i = count - 1; i >= 0; --i) {
    // CB_INSERTSTRING does not sort, unlike CB_ADDSTRING, so row i of the box is entries[i] and
    // the index found below can be selected directly.
    SendDlgItemMessageW(hwnd, id, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
  }
  // A configured rate of 44100 moves this selection on to row 3; 96000 matches no entry and leaves
  // row 0, 16000, showing.
  SendDlgItemMessageW(hwnd, id, CB_SETCURSEL, 0, 0);
  wchar_t text[32];
  swprintf(text, 32, L"%d", configured);
  for (int i = 0; i < count; ++i) {
    if (wcscmp(text, entries[i]) == 0) {
      SendDlgItemMessageW(hwnd, id, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      break;
    }
  }
}

// Gives the selected entry as a number, or 0 when nothing is selected, since CB_GETCURSEL then
// returns CB_ERR, which is negative.
int SelectedNumber(HWND hwnd, int id) {
  LRESULT selected = SendDlgItemMessageW(hwnd, id, CB_GETCURSEL, 0, 0);
  if (selected < 0) return 0;
  // CB_GETLBTEXT is given no buffer size, so the length is checked first. It excludes the
  // terminator: 31 characters still fit into text, 32 do not.
  if (SendDlgItemMessageW(hwnd, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0) >= 32) return 0;
  wchar_t text[32] = {};
  SendDlgItemMessageW(hwnd, id, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
  return static_cast<int>(wcstol(text, nullptr, 10));
}

}  // namespace

CAudioResampleProperties::CAudioResampleProperties(IUnknown* pOuter, HRESULT*)
    : CSettingsPropertyPage(nullptr, pOuter, IDD_AUDIORESAMPLE_PAGE, IDS_AUDIORESAMPLE_TITLE, 1000) {}

HRESULT CAudioResampleProperties::OnConnect(IUnknown* pUnknown) {
  HRESULT hr = QueryControl(pUnknown, IID_IAudioResample, &m_pAudioResample);
  if (FAILED(hr)) return hr;
  // Optional: without it the page shows its checkbox disabled.
  if (FAILED(pUnknown->QueryInterface(IID_IAudioResampleDrift, m_pDrift.ReleaseAndGetVoidAddress()))) m_pDrift.Reset();
  // Still the result for IAudioResample alone; failing to get the optional interface does not fail
  // the connection.
  return hr;
}

HRESULT CAudioResampleProperties::OnDisconnect() {
  m_pAudioResample.Reset();
  m_pDrift.Reset();
  return S_OK;
}

INT_PTR CAudioResampleProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      // The zeros and FALSE stand when no object is connected: both lists then show their first
      // entry and the boxes are clear.
      int rate = 0, channels = 0, bits = 0;
      BOOL compensate = FALSE, resample = FALSE;
      if (m_pAudioResample) {
        m_pAudioResample->GetOutputFormat(&rate, &channels, &bits);
        m_pAudioResample->GetCompensate(&compensate);
        m_pAudioResample->GetResample(&resample);
      }
      FillList(hwnd, IDC_CHANNELS, kChannelList, 2, channels);
      FillList(hwnd, IDC_SAMPLERATES, kRateList, 5, rate);
      CheckDlgButton(hwnd, IDC_COMPENSATE, compensate ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(hwnd, IDC_RESAMPLE, resample ? BST_CHECKED : BST_UNCHECKED);
      BOOL smooth = FALSE;
      if (m_pDrift) m_pDrift->GetSmoothDrift(&smooth);
      CheckDlgButton(hwnd, IDC_SMOOTH_DRIFT, smooth ? BST_CHECKED : BST_UNCHECKED);
      EnableWindow(GetDlgItem(hwnd, IDC_SMOOTH_DRIFT), m_pDrift ? TRUE : FALSE);
      // The page counts as changed from the moment it opens, before the user has touched a
      // control.
      m_bDirty = true;
      break;
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      // The range takes in 1014 to 1017, so those four identifiers must stay consecutive. 1018 and
      // 1019 are the texts OnRefresh writes and stay out of it. The notification code is not
      // looked at, so a list merely gaining the focus marks the page dirty too.
      if ((id >= IDC_COMPENSATE && id <= IDC_SAMPLERATES) || id == IDC_SMOOTH_DRIFT) MarkDirtyAndNotify();
      break;
    }
    default:
      break;
  }
  // Messages handled above reach the base class as well, which is why the cases break instead of
  // returning.
  return CSettingsPropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CAudioResampleProperties::OnRefresh(HWND hwnd) {
  int rate = 0, channels = 0, bits = 0;
  if (m_pAudioResample) m_pAudioResample->GetInputFormat(&rate, &channels, &bits);
  wchar_t text[200];
  swprintf(text, 200, L"input channels   : %d", channels);
  SetDlgItemTextW(hwnd, IDC_INPUT_CHANNELS, text);
  swprintf(text, 200, L"input samplerate : %d", rate);
  SetDlgItemTextW(hwnd, IDC_INPUT_SAMPLERATE, text);
}

void CAudioResampleProperties::WriteSettings() {
  if (m_pAudioResample && m_hwnd) {
    // Rate and channels go in one call because the format is written whole. The page has no
    // control for the width, so applying it sets 16 bits whatever was configured before.
    m_pAudioResample->SetOutputFormat(SelectedNumber(m_hwnd, IDC_SAMPLERATES), SelectedNumber(m_hwnd, IDC_CHANNELS),
                                      16);
    m_pAudioResample->SetCompensate(IsDlgButtonChecked(m_hwnd, IDC_COMPENSATE) == BST_CHECKED ? TRUE : FALSE);
    m_pAudioResample->SetResample(IsDlgButtonChecked(m_hwnd, IDC_RESAMPLE) == BST_CHECKED ? TRUE : FALSE);
    if (m_pDrift) m_pDrift->SetSmoothDrift(IsDlgButtonChecked(m_hwnd, IDC_SMOOTH_DRIFT) == BST_CHECKED ? TRUE : FALSE);
  }
}
