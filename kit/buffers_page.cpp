/*
 * Shows a buffering filter's settings in a dialog and writes edits back through its control
 * interfaces. OnConnect obtains the interfaces, dialog initialisation fills the fields from them,
 * and WriteSettings sends the fields back. OnRefresh touches only the two statistics fields, so it
 * never overwrites a pending edit.
 */
#include "buffers_page.h"

#include "buffers_page_resource.h"

CBufferSettingsPage::CBufferSettingsPage(IUnknown* pOuter, int dialogId, int titleId, bool withSkip)
    : CSettingsPropertyPage(nullptr, pOuter, dialogId, titleId, 1000), m_bWithSkip(withSkip) {}

HRESULT CBufferSettingsPage::OnConnect(IUnknown* pUnknown) {
  // Lets go of interfaces from an earlier connection before new ones are fetched.
  OnDisconnect();
  HRESULT hr = QueryControl(pUnknown, IID_IBufferFilter, &m_pBufferFilter);
  if (SUCCEEDED(hr) && m_bWithSkip) hr = QueryControl(pUnknown, IID_IBufferFilter2, &m_pBufferFilter2);
  return hr;
}

HRESULT CBufferSettingsPage::OnDisconnect() {
  m_pBufferFilter.Reset();
  m_pBufferFilter2.Reset();
  return S_OK;
}

INT_PTR CBufferSettingsPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG: {
      // Zeros stand in when no interface is held, giving empty counts and an unchecked box.
      LONG count = 0, copy = 0, skip = 0;
      if (m_pBufferFilter) {
        m_pBufferFilter->GetBufferCount(&count);
        m_pBufferFilter->GetCopyBuffer(&copy);
      }
      SetDlgItemInt(hwnd, IDC_BUFFERS, static_cast<UINT>(count), FALSE);
      CheckDlgButton(hwnd, IDC_COPYBUFFER, copy ? BST_CHECKED : BST_UNCHECKED);
      if (m_bWithSkip) {
        if (m_pBufferFilter2) m_pBufferFilter2->GetSkipFirstFrames(&skip);
        SetDlgItemInt(hwnd, IDC_SKIPFRAMES, static_cast<UINT>(skip), FALSE);
      }
      m_bDirty = true;
      break;
    }
    case WM_COMMAND: {
      // The refresh writes to the two statistics fields; their notifications change nothing.
      const WORD id = LOWORD(wParam);
      if (id == IDC_BUFFERS || id == IDC_COPYBUFFER || (m_bWithSkip && id == IDC_SKIPFRAMES)) MarkDirtyAndNotify();
      break;
    }
    default:
      break;
  }
  return CSettingsPropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CBufferSettingsPage::OnRefresh(HWND hwnd) {
  LONG count = 0, free = 0;
  if (m_pBufferFilter) {
    m_pBufferFilter->GetBufferCount(&count);
    // Derived from the queue: 10 buffers with 3 entries queued show 7. A stopped filter has no
    // queue and shows 0.
    m_pBufferFilter->GetFreeBufferCount(&free);
  }
  SetDlgItemInt(hwnd, IDC_STATE_BUFFERS, static_cast<UINT>(count), FALSE);
  SetDlgItemInt(hwnd, IDC_STATE_FREEBUFFERS, static_cast<UINT>(free), FALSE);
}

void CBufferSettingsPage::WriteSettings() {
  if (m_pBufferFilter && m_hwnd) {
    // The filter refuses a new count while its output is connected and keeps the old one; the copy
    // switch still takes effect.
    m_pBufferFilter->SetBufferCount(static_cast<LONG>(ReadDialogInteger(m_hwnd, IDC_BUFFERS, false)));
    m_pBufferFilter->SetCopyBuffer(IsDlgButtonChecked(m_hwnd, IDC_COPYBUFFER) == BST_CHECKED ? 1 : 0);
  }
  if (m_bWithSkip && m_pBufferFilter2 && m_hwnd) {
    m_pBufferFilter2->SetSkipFirstFrames(static_cast<LONG>(ReadDialogInteger(m_hwnd, IDC_SKIPFRAMES, false)));
  }
}
